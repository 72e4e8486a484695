/*
 * Hands the facts of each intercepted request to every registered rule, and all the rules fill in
 * one shared RequestDecision. The request is then blocked, or it gets the headers the rules
 * collected. Rules are kept as unowned pointers, without duplicates, in the order they were added,
 * so each rule sees what earlier ones decided.
 */
#include "browser/request_interceptor.h"

#include <algorithm>

namespace orin {

CRequestInterceptor::CRequestInterceptor(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

void CRequestInterceptor::AddRule(IRequestRule* rule) {
  // A null rule or one already in the list is ignored, so no rule runs twice on one request.
  if (rule && std::find(rules_.begin(), rules_.end(), rule) == rules_.end()) rules_.push_back(rule);
}

void CRequestInterceptor::RemoveRule(IRequestRule* rule) {
  rules_.erase(std::remove(rules_.begin(), rules_.end(), rule), rules_.end());
}

RequestFacts CRequestInterceptor::FactsOf(const QWebEngineUrlRequestInfo& info) {
  RequestFacts facts;
  facts.address = info.requestUrl().toEncoded().toStdString();
  const QUrl initiator = info.initiator();
  // An absent or invalid initiator leaves facts.initiator at its default.
  if (initiator.isValid() && !initiator.isEmpty()) facts.initiator = initiator.toEncoded().toStdString();
  const auto type = info.resourceType();
  facts.mainFrame = type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
  // A navigation is a main-frame or sub-frame load; other resource types are not navigations.
  facts.navigation = facts.mainFrame || type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame;
  return facts;
}

void CRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (rules_.empty()) return;
  const RequestFacts facts = FactsOf(info);
  RequestDecision decision;
  // A copy: a rule's sink may post messages, never change the rule list, but stay safe anyway.
  const std::vector<IRequestRule*> rules = rules_;
  for (IRequestRule* rule : rules) rule->Apply(facts, decision);
  // Blocking wins over everything else: the collected headers are then not set.
  if (decision.block) {
    info.block(true);
    return;
  }
  for (const auto& [name, value] : decision.headers) {
    info.setHttpHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  }
}

}  // namespace orin
