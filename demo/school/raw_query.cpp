/*
 * Splits a request target into a decoded path and a raw query, and splits the query into raw
 * name/value pairs. Each accessor decodes a value only when asked, in the way that accessor needs.
 */
#include "raw_query.h"

#include "demo_text.h"

namespace orin::demo {

CRawQuery::CRawQuery(std::string_view target) {
  size_t question = target.find('?');
  path_ = PercentDecode(target.substr(0, question), false);
  if (question == std::string_view::npos) return;
  query_ = std::string(target.substr(question + 1));
  size_t start = 0;
  // The <= lets the last part, which has no "&" after it, be read. Empty parts, as in "a=1&&b=2",
  // are skipped, and a "flag" without "=" gets an empty value.
  while (start <= query_.size()) {
    size_t amp = query_.find('&', start);
    if (amp == std::string::npos) amp = query_.size();
    std::string_view part(query_.data() + start, amp - start);
    if (!part.empty()) {
      size_t equals = part.find('=');
      if (equals == std::string_view::npos) {
        params_.emplace_back(std::string(part), "");
      } else {
        params_.emplace_back(std::string(part.substr(0, equals)), std::string(part.substr(equals + 1)));
      }
    }
    start = amp + 1;
  }
}

bool CRawQuery::Has(std::string_view name) const { return Raw(name).has_value(); }

std::optional<std::string> CRawQuery::Raw(std::string_view name) const {
  for (const auto& [key, value] : params_) {
    // Every duplicate is kept, but only the first one is returned.
    if (key == name) return value;
  }
  return std::nullopt;
}

std::string CRawQuery::Bytes(std::string_view name) const {
  auto raw = Raw(name);
  return raw ? PercentDecode(*raw, true) : std::string();
}

std::vector<std::string> CRawQuery::TextReadings(std::string_view name) const {
  std::vector<std::string> readings;
  std::string bytes = Bytes(name);
  if (IsValidUtf8(bytes)) readings.push_back(bytes);
  // The GBK reading is added only when the conversion succeeds and its result differs from the
  // UTF-8 reading, so a value with one reading yields one entry.
  if (auto gbk = GbkToUtf8(bytes); gbk && (readings.empty() || *gbk != readings.front())) {
    readings.push_back(*gbk);
  }
  return readings;
}

std::string CRawQuery::Text(std::string_view name) const {
  auto readings = TextReadings(name);
  return readings.empty() ? std::string() : readings.front();
}

std::optional<long long> CRawQuery::Integer(std::string_view name) const {
  auto raw = Raw(name);
  if (!raw) return std::nullopt;
  return ParseDecimal(PercentDecode(*raw, false));
}

std::optional<std::string> CRawQuery::RawRest(std::string_view name) const {
  std::string key = std::string(name) + "=";
  size_t pos = 0;
  while ((pos = query_.find(key, pos)) != std::string::npos) {
    // A match must start the query or follow "&", so "xname=" does not count. For "a=1&pwd=x&y=2",
    // RawRest("pwd") gives "x&y=2".
    if (pos == 0 || query_[pos - 1] == '&') return query_.substr(pos + key.size());
    pos += key.size();
  }
  return std::nullopt;
}

}  // namespace orin::demo
