#pragma once
// The profile's one request interceptor: hands every request the browser sends to each rule in
// turn (the request-side checks of the browser live in small rule objects), then applies what the
// rules decided. QtWebEngine calls it on the UI thread, so rules must be quick.
#include <QWebEngineUrlRequestInterceptor>
#include <vector>

#include "browser/logic/request_rule.h"

namespace orin {

class CRequestInterceptor : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT

 public:
  explicit CRequestInterceptor(QObject* parent = nullptr);

  // UI thread. The rule is not owned; remove it before it goes.
  void AddRule(IRequestRule* rule);
  void RemoveRule(IRequestRule* rule);

  // UI thread (QtWebEngine).
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

  // The facts a rule sees of a request.
  static RequestFacts FactsOf(const QWebEngineUrlRequestInfo& info);

 private:
  std::vector<IRequestRule*> rules_;
};

}  // namespace orin
