#pragma once
// The query of a request target as it came over the wire. The client writes raw GBK bytes and
// characters such as '"' or '{' unescaped; a browser writes UTF-8 percent-encoding. Values are kept
// raw and decoded only on request, so both forms are read and the raw text stays available (the
// play-permission digest is computed over the password exactly as it appeared).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orin::demo {

class CRawQuery {
 public:
  explicit CRawQuery(std::string_view target);

  const std::string& Path() const { return path_; }    // before "?", percent-decoded
  const std::string& Query() const { return query_; }  // after "?", raw

  bool Has(std::string_view name) const;
  // Raw value of the first "name=" parameter (up to the next "&").
  std::optional<std::string> Raw(std::string_view name) const;
  // Percent-decoded bytes ("+" as space); empty when missing.
  std::string Bytes(std::string_view name) const;
  // The decoded value read as UTF-8 and, when the bytes convert, as GBK turned into UTF-8: the
  // readings a caller matches against known names.
  std::vector<std::string> TextReadings(std::string_view name) const;
  // The decoded value as UTF-8 text: itself when valid UTF-8, else its GBK reading, else "".
  std::string Text(std::string_view name) const;
  // Decimal integer value; nullopt when missing or not a number.
  std::optional<long long> Integer(std::string_view name) const;
  // Raw text from after the first "name=" to the end of the query, "&" included.
  std::optional<std::string> RawRest(std::string_view name) const;

 private:
  std::string path_;
  std::string query_;
  std::vector<std::pair<std::string, std::string>> params_;  // raw name, raw value
};

}  // namespace orin::demo
