// Reading the school-domain reply into a school type, and the look-up's address.
#include "course/school_domain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orin {
namespace {

TEST(SchoolDomainReplyTest, RecordFromReply) {
  struct Case {
    const char* name;
    std::string body;
    bool accepted;
    bool isFree;
    int orgID;
    std::string orgName;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"school",
       R"({"success":true,"isFreeMode":false,"domain":"http://s.example/","orgCompanyName":"明德","orgId":77})", true,
       false, 77, "明德", "http://s.example/"},
      {"free mode passes over the organisation",
       R"({"success":true,"isFreeMode":true,"domain":"http://w/","orgCompanyName":"Free","orgId":1})", true, true, 0,
       "", "http://w/"},
      {"free mode missing counts as free", R"({"success":true,"domain":"http://w/","orgCompanyName":"X","orgId":3})",
       true, true, 0, "", "http://w/"},
      {"members absent keep the initial values", R"({"success":true,"isFreeMode":false})", true, false, 0, "", ""},
      {"members of other types are not read", R"({"success":true,"isFreeMode":false,"orgId":"77","domain":5})", true,
       false, 0, "", ""},
      {"escaped text", R"({"success":true,"isFreeMode":false,"orgCompanyName":"\u660E\u5FB7"})", true, false, 0, "明德",
       ""},
      {"success missing", R"({"isFreeMode":false,"domain":"http://s/"})", false, true, 0, "", ""},
      {"success false", R"({"success":false,"isFreeMode":false})", false, true, 0, "", ""},
      {"success as text", R"({"success":"true"})", false, true, 0, "", ""},
      {"not JSON", "<html>error</html>", false, true, 0, "", ""},
      {"empty", "", false, true, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record starts with a marker name and isFree true, so a refused reply shows as untouched
    // and a reply that sets isFree false is seen.
    SchoolTypeRecord record;
    record.username = "before";
    record.isFree = true;
    EXPECT_EQ(CSchoolDomainLookUp::ReadSchoolType(c.body, "wangwu", record), c.accepted);
    // Refused rows list isFree true only as a placeholder; a refused reply is checked only for
    // leaving the name alone.
    if (!c.accepted) {
      EXPECT_EQ(record.username, "before") << "a refused reply leaves the record alone";
      continue;
    }
    EXPECT_EQ(record.username, "wangwu");
    EXPECT_EQ(record.isFree, c.isFree);
    EXPECT_EQ(record.orgID, c.orgID);
    EXPECT_EQ(record.orgName, c.orgName);
    EXPECT_EQ(record.url, c.url);
  }
}

// DomainUrl percent-encodes space, "&", "#", "%", "+" and CR/LF, so a name can neither add query
// parameters nor start a new request line. "@", "=" and non-ASCII letters pass through unchanged.
TEST(SchoolDomainReplyTest, UserNameGoesIntoTheAddressWithoutBreakingIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"zhangsan", "http://h:8360/openApi/getDomainByUser?userName=zhangsan"},
      {"a@b.example", "http://h:8360/openApi/getDomainByUser?userName=a@b.example"},
      {"学员甲", "http://h:8360/openApi/getDomainByUser?userName=学员甲"},
      {"a b&c=d#e%f+g", "http://h:8360/openApi/getDomainByUser?userName=a%20b%26c=d%23e%25f%2Bg"},
      {"x\r\nHost: evil", "http://h:8360/openApi/getDomainByUser?userName=x%0D%0AHost:%20evil"},
  };
  for (const auto& [user, url] : cases) EXPECT_EQ(CSchoolDomainLookUp::DomainUrl("h:8360", user), url) << user;
}

}  // namespace
}  // namespace orin
