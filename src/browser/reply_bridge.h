#pragma once
// The only way the school's pages reach the client: a QWebChannel object to which a script,
// injected at document creation into every frame, reports the bodies of the account replies
// (sign-in, sign-in check, sign-out) that the page's XMLHttpRequest and fetch calls receive.
// QtWebEngine shows no response bodies to the client, so they are read where the page reads them.
// A report proves nothing by itself: the handler checks it (see CSignInCapture).
#include <QObject>
#include <QString>
#include <functional>

class QWebEnginePage;

namespace orin {

class CReplyBridge : public QObject {
  Q_OBJECT

 public:
  // Name of the object in the page's channel.
  static constexpr const char kObjectName[] = "orinReplies";

  using Sink = std::function<void(const QString& replyAddress, const QString& body)>;

  // UI thread. Sets up the channel and the script on `page`; reports go to `sink`.
  CReplyBridge(QWebEnginePage* page, Sink sink);

  // UI thread. An empty sink drops every report (the handler is gone).
  void SetSink(Sink sink) { sink_ = std::move(sink); }

  // Page scripts (UI thread, through the channel).
  Q_INVOKABLE void report(const QString& replyAddress, const QString& body);

  // The script: qwebchannel.js followed by the wrappers of XMLHttpRequest and fetch.
  static QString InjectedScript();

 private:
  Sink sink_;
};

}  // namespace orin
