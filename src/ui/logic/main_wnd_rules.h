#pragma once
// Small rules of the main window that need no window: the site tabs' addresses on the web site
// compiled into the client, the download error boxes' texts, and numbers filled into language
// texts. Window-free, tested without a display.
#include <functional>
#include <string>
#include <string_view>

namespace orin {

// Any thread. The address a site tab opens ("homepage" "/", "mycoursepage" "/kecheng",
// "mytrackspage" "/login.do") on the fixed web site of the site tabs (its own origin, not the
// sign-in or web host); empty for any other name.
std::string SiteTabAddress(std::string_view tabName);
// The same on a given site ("http://host[:port]").
std::string SiteTabAddress(std::string_view tabName, const std::string& siteRoot);
// "http://" + the site tabs' web site with its port (built in, or the INI's "site" section).
std::string SiteRoot();
// Any thread. The site tab whose highlight goes with the page at `address` (query and fragment
// aside): the tab of a site-tab page on `siteRoot`, "mycoursepage" for the course centre on any host;
// empty for every other page (no tab is highlighted).
std::string SiteTabOfAddress(std::string_view address, const std::string& siteRoot);

// The language table's text for a number, or the given built-in text.
using TextLookup = std::function<std::string(int number, std::string_view builtIn)>;

struct MessageText {
  std::string text;
  std::string caption;
};

// Any thread. The box for a failed file write of the download engine: a full disk (112) has its
// own text, any other code is shown in the general one.
MessageText DownloadErrorMessage(int windowsError, const TextLookup& text);

// Any thread. `text` with its first "%d" replaced by `value`; a language text is never used as a
// printf format, so a stray "%s" in a translation cannot read past the arguments.
std::string FillNumber(const std::string& text, long long value);

// Any thread. Language texts spell a line break as the two characters "\n".
std::string WithLineBreaks(std::string text);

}  // namespace orin
