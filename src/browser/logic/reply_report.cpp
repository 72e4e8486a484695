/*
 * Parse cuts the body from its first "{" to the next "}", and ParseObject reads that text as a
 * single JSON object. The Read helpers copy only members of the expected JSON type, so any other
 * member keeps the report's default.
 */
#include "browser/logic/reply_report.h"

#include <json/json.h>

#include <memory>

namespace orin {
namespace {

bool ParseObject(std::string_view text, Json::Value& root) {
  Json::CharReaderBuilder builder;
  builder["allowTrailingCommas"] = true;
  builder["collectComments"] = false;
  builder["failIfExtra"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return false;
  } catch (const std::exception&) {
    return false;
  }
  return root.isObject();
}

void ReadBool(const Json::Value& root, const char* key, bool& out) {
  const Json::Value& value = root[key];
  if (value.isBool()) out = value.asBool();
}

void ReadString(const Json::Value& root, const char* key, std::string& out) {
  const Json::Value& value = root[key];
  if (value.isString()) out = value.asString();
}

void ReadInt(const Json::Value& root, const char* key, int& out) {
  const Json::Value& value = root[key];
  // isInt is false for a number with a fraction, so such an id stays 0.
  if (value.isInt()) out = value.asInt();
}

}  // namespace

ReplyReport ReplyReport::Parse(Type type, std::string_view body) {
  ReplyReport report;
  report.type = type;
  size_t open = body.find('{');
  if (open == std::string_view::npos) return report;
  // The first "}" ends the object, so a nested object or a "}" inside a string cuts the text
  // short. ParseObject then fails and parsed stays false.
  size_t close = body.find('}', open);
  if (close == std::string_view::npos) return report;
  Json::Value root;
  if (!ParseObject(body.substr(open, close - open + 1), root)) return report;
  report.parsed = true;
  if (type == Type::SignIn) {
    ReadBool(root, "success", report.success);
    ReadString(root, "screenName", report.screenName);
    ReadString(root, "username", report.username);
    ReadInt(root, "id", report.id);
  } else {
    ReadBool(root, "isOut", report.isOut);
    ReadBool(root, "isOverdue", report.isOverdue);
  }
  return report;
}

}  // namespace orin
