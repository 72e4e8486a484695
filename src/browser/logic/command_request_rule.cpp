/*
 * Blocks any request whose address reads as a link command, then passes the command and the
 * address to the sink.
 */
#include "browser/logic/command_request_rule.h"

namespace orin {

void CCommandRequestRule::Apply(const RequestFacts& request, RequestDecision& decision) {
  LinkCommand command = LinkCommand::FromAddress(request.address);
  if (command.kind == LinkCommand::Kind::None) return;
  decision.block = true;
  if (sink_) sink_(command, request.address);
}

}  // namespace orin
