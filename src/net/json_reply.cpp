/*
 * Turns a raw reply body into a JSON tree that can be walked. ParseBody chains
 * CutToOutermostBraces, DecodeUnicodeEscapes and RepairUtf8 before Parse, which keeps the jsoncpp
 * document in a shared pointer. Each CJsonReply that a getter hands out holds that pointer plus a
 * pointer to its own node, so members and elements stay valid after their parent reply is gone.
 * Lookups go through Member, which yields null for anything but an object, so a failed or
 * default-constructed reply answers every getter with false.
 */
#include "net/json_reply.h"

#include <json/json.h>

#include "common/conversions.h"

namespace orin {
namespace {

// Gives 0..15 for a hex digit in either letter case, and -1 otherwise, which EscapeAt reads as
// "not an escape".
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of "\uXXXX" at `at`, or -1.
int EscapeAt(std::string_view text, size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int value = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    int digit = HexDigit(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// One byte below 0x80, two below 0x800, three below 0x10000, four otherwise. For example, 0xE9
// gives 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

constexpr uint32_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Characters that must stay escaped inside a JSON string.
bool MustStayEscaped(int unit) { return unit < 0x20 || unit == '"' || unit == '\\'; }

}  // namespace

// Text before the first "{" and after the last "}" is dropped, so a body like "x{...}y" keeps only
// "{...}".
std::string CutToOutermostBraces(std::string_view body) {
  size_t first = body.find('{');
  size_t last = body.rfind('}');
  if (first == std::string_view::npos || last == std::string_view::npos || last < first) return {};
  return std::string(body.substr(first, last - first + 1));
}

std::string DecodeUnicodeEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    int unit = EscapeAt(text, i);
    if (unit < 0) {
      // Another escape (or a lone backslash): copied with the character it escapes.
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    if (MustStayEscaped(unit)) {
      out.append(text.substr(i, 6));
      i += 6;
      continue;
    }
    i += 6;
    uint32_t code_point = static_cast<uint32_t>(unit);
    if (IsHighSurrogate(unit)) {
      int low = EscapeAt(text, i);
      if (IsLowSurrogate(low)) {
        code_point = 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
        i += 6;
      } else {
        // Only the high surrogate's six characters were consumed, so whatever follows is read on
        // its own in the next round.
        code_point = kReplacementCharacter;
      }
    } else if (IsLowSurrogate(unit)) {
      code_point = kReplacementCharacter;
    }
    AppendUtf8(out, code_point);
  }
  return out;
}

CJsonReply::CJsonReply() = default;
CJsonReply::~CJsonReply() = default;
CJsonReply::CJsonReply(const CJsonReply&) = default;
CJsonReply& CJsonReply::operator=(const CJsonReply&) = default;

CJsonReply::CJsonReply(std::shared_ptr<const Json::Value> document, const Json::Value* node)
    : document_(std::move(document)), node_(node) {}

bool CJsonReply::ParseBody(std::string_view body) {
  return Parse(RepairUtf8(DecodeUnicodeEscapes(CutToOutermostBraces(body))));
}

bool CJsonReply::Parse(std::string_view text) {
  // Both are cleared before any check, so a failed parse leaves no earlier document behind.
  document_.reset();
  node_ = nullptr;
  if (text.empty() || text.front() != '{' || text.back() != '}') return false;

  auto document = std::make_shared<Json::Value>();
  try {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), document.get(), &errors)) return false;
  } catch (...) {
    // jsoncpp throws for nesting beyond its stack limit, among others.
    return false;
  }
  if (!document->isObject()) return false;
  // node_ and document_ take the new tree only on success, so node_ always points into the
  // document this object shares.
  node_ = document.get();
  document_ = std::move(document);
  return true;
}

bool CJsonReply::IsObject() const { return node_ != nullptr && node_->isObject(); }

bool CJsonReply::IsArray() const { return node_ != nullptr && node_->isArray(); }

const Json::Value* CJsonReply::Member(std::string_view key) const {
  if (!IsObject()) return nullptr;
  return node_->find(key.data(), key.data() + key.size());
}

bool CJsonReply::Has(std::string_view key) const { return Member(key) != nullptr; }

bool CJsonReply::GetString(std::string_view key, std::string& out) const {
  const Json::Value* member = Member(key);
  if (member == nullptr || !member->isString()) return false;
  out = member->asString();
  return true;
}

bool CJsonReply::GetBool(std::string_view key, bool& out) const {
  const Json::Value* member = Member(key);
  if (member == nullptr || !member->isBool()) return false;
  out = member->asBool();
  return true;
}

bool CJsonReply::GetInt(std::string_view key, int& out) const {
  const Json::Value* member = Member(key);
  // Booleans are refused explicitly, so true never reads as an integer here.
  if (member == nullptr || member->isBool() || !member->isInt()) return false;
  out = member->asInt();
  return true;
}

bool CJsonReply::GetInt64(std::string_view key, int64_t& out) const {
  const Json::Value* member = Member(key);
  if (member == nullptr || member->isBool() || !member->isInt64()) return false;
  out = member->asInt64();
  return true;
}

bool CJsonReply::GetObject(std::string_view key, CJsonReply& out) const {
  const Json::Value* member = Member(key);
  if (member == nullptr || !member->isObject()) return false;
  // The new reply shares document_, so out stays valid after this reply is reassigned or
  // destroyed.
  out = CJsonReply(document_, member);
  return true;
}

bool CJsonReply::GetArray(std::string_view key, CJsonReply& out) const {
  const Json::Value* member = Member(key);
  if (member == nullptr || !member->isArray()) return false;
  out = CJsonReply(document_, member);
  return true;
}

bool CJsonReply::GetArraySize(std::string_view key, size_t& out) const {
  CJsonReply array;
  if (!GetArray(key, array)) return false;
  out = array.Size();
  return true;
}

bool CJsonReply::GetArrayElement(std::string_view key, size_t index, CJsonReply& out) const {
  CJsonReply array;
  return GetArray(key, array) && array.GetElement(index, out);
}

// A non-array gives 0, so GetElement fails for every index on an object or an empty reply.
size_t CJsonReply::Size() const { return IsArray() ? node_->size() : 0; }

bool CJsonReply::GetElement(size_t index, CJsonReply& out) const {
  if (index >= Size()) return false;
  // index is below node_->size(), which is itself an ArrayIndex, so the cast keeps its value.
  out = CJsonReply(document_, &(*node_)[static_cast<Json::ArrayIndex>(index)]);
  return true;
}

bool CJsonReply::GetElementString(size_t index, std::string& out) const {
  CJsonReply element;
  // element.node_ cannot be null here because GetElement has just set it.
  if (!GetElement(index, element) || !element.node_->isString()) return false;
  out = element.node_->asString();
  return true;
}

}  // namespace orin
