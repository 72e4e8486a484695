#pragma once
// The school's web pages (Chinese and English): home page, course catalogue, sign-in entry page,
// the user's course centre with play, download and share links and a sign-in check that polls,
// and the pages behind play and download links for a browser that is not the client.
#include <optional>
#include <string>

#include "catalogue.h"
#include "route.h"
#include "school_state.h"

namespace orin::demo {

class CSchoolPages {
 public:
  explicit CSchoolPages(SchoolState& state) : state_(state) {}

  // The web host's pages.
  void Register(const AddRoute& add);
  // The web site of the client's site tabs (its own origin): "/" home, "/kecheng" course list,
  // "/login.do" the signed-in learner's record, and the pages behind play and download links.
  void RegisterSite(const AddRoute& add);

  // Play and download links of the course pages, in the forms the client intercepts.
  static std::string PlayLink(const Course& course, const CourseItem& item);
  static std::string DownloadLink(const Course& course);

 private:
  // Handlers, called on the server's worker threads.
  void Home(const httplib::Request& req, httplib::Response& res) const;
  void Catalogue(const httplib::Request& req, httplib::Response& res) const;
  void SignInPage(const httplib::Request& req, httplib::Response& res) const;
  void CourseCentre(const httplib::Request& req, httplib::Response& res) const;
  void ClientLinkPage(const httplib::Request& req, httplib::Response& res, const std::string& what,
                      bool site = false) const;
  void SiteHome(const httplib::Request& req, httplib::Response& res) const;
  void SiteCourses(const httplib::Request& req, httplib::Response& res) const;
  void LearningRecord(const httplib::Request& req, httplib::Response& res) const;
  std::string LearningRecordHtml(const std::string& username) const;

  std::optional<Session> CurrentSession(const httplib::Request& req) const;
  // The page frame of the web host, or of the web site (`site`: its own navigation; sign-in and the
  // course centre are links to the web host).
  std::string Layout(const std::string& title, const std::optional<Session>& session, const std::string& body,
                     const std::string& script = "", bool site = false) const;
  std::string CourseListHtml(bool with_share_links) const;
  static std::string ItemsHtml(const Course& course, int parent);
  static std::string ShareLinks(const Course& course, const std::string& page);

  SchoolState& state_;
};

}  // namespace orin::demo
