#pragma once
// The service's answers about the account as the browser receives them: the sign-in reply, the
// sign-in check reply and the sign-out reply.
#include <string>
#include <string_view>

namespace orin {

struct ReplyReport {
  enum class Type { None = -1, SignIn = 0, Check = 1, SignOut = 2 };

  Type type = Type::None;
  bool parsed = false;  // the text was a JSON object
  // Sign-in reply.
  bool success = false;
  std::string screenName;  // the account text shown in the toolbar
  std::string username;
  int id = 0;
  // Check and sign-out replies.
  bool isOut = false;      // the account was signed in elsewhere
  bool isOverdue = false;  // the sign-in is no longer valid

  // Any thread. Reads the text from the body's first "{" to its first "}" (the replies are flat
  // objects) as JSON with trailing commas allowed. A member that is missing or of another type
  // keeps its default.
  static ReplyReport Parse(Type type, std::string_view body);
};

}  // namespace orin
