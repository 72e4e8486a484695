#pragma once
// Serves the sample media under "/media/…" on the web host and on every data centre: whole files,
// byte ranges (206), and FLV pseudo-streaming: "?start=N" answers the 13-byte FLV header followed
// by the file's bytes from offset N.
#include <string>

#include "route.h"
#include "school_state.h"

namespace orin::demo {

class CMediaLibrary {
 public:
  explicit CMediaLibrary(SchoolState& state) : state_(state) {}

  void Register(const AddRoute& add);

  // Any thread.
  // Answers one media file (path relative to the media folder, already checked) for the request.
  void Serve(const std::string& relative, const httplib::Request& req, httplib::Response& res,
             const BodyShape& shape) const;
  // True for a relative path of plain name segments ("video/lesson-a.flv"), never "..".
  static bool IsSafePath(const std::string& relative);
  static std::string ContentType(const std::string& relative);
  // The media files the courses need that are missing from the media folder.
  std::vector<std::string> MissingFiles() const;

 private:
  SchoolState& state_;
};

}  // namespace orin::demo
