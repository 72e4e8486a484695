#include "browser/logic/address_reading.h"

#include <climits>

namespace orin {

int AtoiPrefix(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  long long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int NumberAfterKey(std::string_view address, std::string_view key, size_t from, size_t* valueAt) {
  if (valueAt) *valueAt = std::string_view::npos;
  size_t keyAt = address.find(key, from);
  if (keyAt == std::string_view::npos) return 0;
  size_t equals = address.find('=', keyAt + key.size());
  if (equals == std::string_view::npos) return 0;
  if (valueAt) *valueAt = equals + 1;
  return AtoiPrefix(address.substr(equals + 1));
}

std::string TextAfterKey(std::string_view address, std::string_view key) {
  size_t keyAt = address.find(key);
  if (keyAt == std::string_view::npos) return {};
  std::string_view rest = address.substr(keyAt + key.size());
  return std::string(rest.substr(0, rest.find('&')));
}

}  // namespace orin
