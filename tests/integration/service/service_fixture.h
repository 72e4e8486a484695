#pragma once
// Tests of the service client against the demo school: one demo per test program, reset before
// every test; each test gets its own program and data folders, an OrinPlayer.ini naming the
// demo as the web host, a signed-in user and a fresh log.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/app_context.h"
#include "common/log.h"
#include "support/demo_school_process.h"
#include "support/http_get.h"
#include "support/service_scopes.h"
#include "support/temp_folders.h"

namespace orin::test {

class ServiceTest : public ::testing::Test {
 protected:
  static constexpr const char* kUser = "zhangsan";
  static constexpr const char* kCookie = "JSESSIONID=service-test;";

  static DemoSchoolProcess& Demo() {
    static test::TempFolders demoFolders;
    static DemoSchoolProcess demo(ORIN_DEMO_SCHOOL_EXE, demoFolders.root() + "demo-data/");
    return demo;
  }

  void SetUp() override {
    ASSERT_TRUE(Demo().Started()) << Demo().Error();
    ASSERT_EQ(HttpGet(Demo().Url("/_demo/reset")).status, 200);
    folders_ = std::make_unique<TempFolders>();
    folders_->WriteIni("[gateway]\r\ndownhost=127.0.0.1\r\ndownport=" + std::to_string(Demo().HttpPort()) +
                       "\r\nlogonServer=127.0.0.1\r\nlogonPort=" + std::to_string(Demo().HttpPort()) + "\r\n");
    context_.emplace();
    GetContext().SetUserName(kUser);
    GetContext().SetServiceCookie(kCookie);
  }

  void TearDown() override {
    context_.reset();
    folders_.reset();
  }

  // The demo's reply to a "/_demo/…" request, parsed.
  static Json::Value DemoJson(const std::string& target) {
    HttpReply reply = HttpGet(Demo().Url(target));
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    EXPECT_TRUE(reader->parse(reply.body.data(), reply.body.data() + reply.body.size(), &value, &errors))
        << target << ": " << reply.body;
    return value;
  }

  // Adds a fault switch ("/_demo/fault?" + query).
  static void AddFault(const std::string& query) {
    Json::Value reply = DemoJson("/_demo/fault?" + query);
    ASSERT_TRUE(reply["success"].asBool()) << query << ": " << reply.toStyledString();
  }

  // Requests the demo received whose target contains `part`. The demo logs a request just after
  // its reply has gone out, so the log is read once it has stopped growing.
  static Json::Value RequestsFor(const std::string& part) {
    Json::Value all = DemoJson("/_demo/requests");
    for (int quiet = 0, polls = 0; quiet < 3 && polls < 100; ++polls) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      Json::Value again = DemoJson("/_demo/requests");
      quiet = again.size() == all.size() ? quiet + 1 : 0;
      all = again;
    }
    Json::Value matching(Json::arrayValue);
    for (const Json::Value& request : all) {
      if (request["target"].asString().find(part) != std::string::npos) matching.append(request);
    }
    return matching;
  }

  std::string LogText() const { return ReadFile(folders_->data() + "Log/log.txt"); }

  // Points the web host at a name that never resolves (answered locally, nothing leaves the
  // machine), as on a computer without network.
  void UseUnresolvableWebHost() {
    folders_->WriteIni("[gateway]\r\ndownhost=school.invalid\r\ndownport=80\r\nlogonServer=school.invalid\r\n");
    context_.emplace();
    GetContext().SetUserName(kUser);
    GetContext().SetServiceCookie(kCookie);
  }

  std::unique_ptr<TempFolders> folders_;
  std::optional<ContextScope> context_;
};

}  // namespace orin::test
