#pragma once
// Reading the JSON replies that the client requests itself. Every reply body goes through the
// same steps: cut from its first "{" to its last "}", each "\uXXXX" escape replaced by the UTF-8
// of its character, bytes that are not UTF-8 repaired, then parsed with jsoncpp only when the text
// begins with "{" and ends with "}". The typed getters look a member up by key and fail when it is
// missing or of another type. Nothing here throws; jsoncpp's own exceptions are caught.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Json {
class Value;
}

namespace orin {

// Any thread. From the first "{" through the last "}"; empty when there is no such pair.
std::string CutToOutermostBraces(std::string_view body);

// Any thread. "\uXXXX" becomes UTF-8, a surrogate pair one character, a lone surrogate U+FFFD.
// An escaped backslash is left alone (its "u" is not an escape), and escapes of the quote, the
// backslash and control characters stay escaped so the JSON keeps its shape; jsoncpp reads those.
std::string DecodeUnicodeEscapes(std::string_view text);

// One node of a parsed reply (the whole object after Parse, a member or element after a getter).
// Copies share the parsed document.
class CJsonReply {
 public:
  CJsonReply();
  ~CJsonReply();
  CJsonReply(const CJsonReply&);
  CJsonReply& operator=(const CJsonReply&);

  // Any thread (one object per thread). The shared decoding steps, then Parse.
  bool ParseBody(std::string_view body);
  // Takes `text` only when it begins with "{" and ends with "}" and parses as an object.
  bool Parse(std::string_view text);

  bool IsObject() const;
  bool IsArray() const;
  bool Has(std::string_view key) const;

  // Members of this object by key; false when missing or of another type (out is left alone).
  bool GetString(std::string_view key, std::string& out) const;
  bool GetBool(std::string_view key, bool& out) const;
  bool GetInt(std::string_view key, int& out) const;  // a whole number that fits 32 bits
  bool GetInt64(std::string_view key, int64_t& out) const;
  bool GetObject(std::string_view key, CJsonReply& out) const;
  bool GetArray(std::string_view key, CJsonReply& out) const;
  bool GetArraySize(std::string_view key, size_t& out) const;
  bool GetArrayElement(std::string_view key, size_t index, CJsonReply& out) const;

  // This node as an array: its size (0 when not an array) and its elements.
  size_t Size() const;
  bool GetElement(size_t index, CJsonReply& out) const;
  bool GetElementString(size_t index, std::string& out) const;

 private:
  CJsonReply(std::shared_ptr<const Json::Value> document, const Json::Value* node);
  const Json::Value* Member(std::string_view key) const;

  std::shared_ptr<const Json::Value> document_;  // keeps every node of the parse alive
  const Json::Value* node_ = nullptr;
};

}  // namespace orin
