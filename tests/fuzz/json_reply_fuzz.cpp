// Feeds arbitrary reply bodies to the JSON reply layer every service reply goes through: the cut
// to the outermost braces, the decoding of \u escapes, the repair to UTF-8 and the parse, then
// the typed getters over the tree, as the readers of the replies use them. Strings the layer
// hands out must be UTF-8; a getter that succeeds must give a value of its type.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/conversions.h"
#include "fuzz/fuzz_support.h"
#include "net/json_reply.h"

namespace {

using namespace orin;
using fuzz::Check;

// Keys of the service's replies, and a few more.
const char* const kKeys[] = {"result", "success", "status", "data", "list",  "overviewInfo", "id", "courseId",
                             "name",   "url",     "msg",    "code", "total", "items",        "a",  ""};

void Walk(const CJsonReply& node, int depth) {
  if (depth > 6) return;
  for (const char* key : kKeys) {
    std::string text;
    if (node.GetString(key, text)) Check(fuzz::IsUtf8(text));
    int number = 0;
    int64_t wide = 0;
    bool flag = false;
    (void)node.GetInt(key, number);
    if (node.GetInt64(key, wide) && node.GetInt(key, number)) Check(wide == number);
    (void)node.GetBool(key, flag);
    CJsonReply child;
    if (node.GetObject(key, child)) {
      Check(child.IsObject() && node.Has(key));
      Walk(child, depth + 1);
    }
    size_t size = 0;
    if (node.GetArray(key, child)) {
      Check(child.IsArray() && node.GetArraySize(key, size) && size == child.Size());
      for (size_t i = 0; i < size && i < 8; ++i) {
        CJsonReply element;
        Check(node.GetArrayElement(key, i, element) && child.GetElement(i, element));
        if (child.GetElementString(i, text)) Check(fuzz::IsUtf8(text));
        Walk(element, depth + 1);
      }
      CJsonReply beyond;
      Check(!child.GetElement(size, beyond));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(bytes), size);
  std::string cut = CutToOutermostBraces(body);
  Check(cut.empty() || (cut.front() == '{' && cut.back() == '}' && body.find(cut) != std::string_view::npos));
  std::string decoded = DecodeUnicodeEscapes(cut);
  if (fuzz::IsUtf8(cut)) Check(fuzz::IsUtf8(decoded));
  Check(decoded.size() <= cut.size() + 1);

  CJsonReply reply;
  bool parsed = reply.ParseBody(body);
  Check(parsed == reply.IsObject());
  if (parsed) Walk(reply, 0);
  // Parse takes only text from "{" through "}".
  CJsonReply direct;
  if (direct.Parse(body)) Check(!body.empty() && body.front() == '{' && body.back() == '}');
  return 0;
}
