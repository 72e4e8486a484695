/*
 * Serves files from the media folder under "/media/…". Register checks the captured path with
 * IsSafePath and then calls Serve. Serve resolves the path against state_.media_folder, applies an
 * FLV "start" offset and hands the file to CBody::Install with its content type and the request's
 * BodyShape. MissingFiles checks the catalogue's media list against the same folder.
 */
#include "media_library.h"

#include "catalogue.h"
#include "demo_files.h"
#include "demo_text.h"

namespace orin::demo {
namespace {

// "FLV", version 1, type flags 1, header length 9, first previous-tag size 0: the same 13 bytes
// the client's media server puts in front of a video answer that does not begin at offset 0.
const std::string kFlvHeader("FLV\x01\x01\x00\x00\x00\x09\x00\x00\x00\x00", 13);

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void PlainError(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

}  // namespace

void CMediaLibrary::Register(const AddRoute& add) {
  add("/media/(.+)", [this](const httplib::Request& req, httplib::Response& res, const BodyShape& shape) {
    // matches[1] is the text after "/media/", such as "video/lesson-a.flv". An unsafe path gets
    // the same 404 as a missing file, not a 400.
    std::string relative = req.matches[1];
    if (!IsSafePath(relative)) {
      PlainError(res, 404, "no such media file");
      return;
    }
    Serve(relative, req, res, shape);
  });
}

void CMediaLibrary::Serve(const std::string& relative, const httplib::Request& req, httplib::Response& res,
                          const BodyShape& shape) const {
  std::string path = state_.media_folder + relative;
  long long size = FileSize(path);
  if (size < 0) {
    PlainError(res, 404, "no such media file: " + relative);
    return;
  }
  long long start = 0;
  CRawQuery query(req.target);
  // Only names ending in ".flv" honour "start"; for any other file the parameter is ignored and
  // the whole file goes out.
  if (EndsWith(relative, ".flv") && query.Has("start")) {
    auto value = query.Integer("start");
    if (!value || *value < 0) {
      PlainError(res, 400, "start must be a byte offset");
      return;
    }
    if (*value >= size) {
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      res.set_content("", "text/plain");
      return;
    }
    start = *value;
  }
  // With a start of 0 the file goes out unchanged and without the header. For a 1000-byte file
  // with start=400, FromFile is given offset 400 and the 13-byte FLV header as its prefix.
  auto body = CBody::FromFile(path, start, start > 0 ? kFlvHeader : std::string());
  if (!body) {
    PlainError(res, 500, "cannot read " + relative);
    return;
  }
  res.set_header("Accept-Ranges", "bytes");
  CBody::Install(res, body, ContentType(relative), shape, state_.stopping);
}

bool CMediaLibrary::IsSafePath(const std::string& relative) {
  // "video/lesson-a.flv" passes. "", "/a", "a/", "a//b", "a/../b" and "a b" all fail.
  if (relative.empty() || relative.front() == '/' || relative.back() == '/') return false;
  size_t start = 0;
  while (start < relative.size()) {
    size_t slash = relative.find('/', start);
    std::string segment = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (char c : segment) {
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                c == '_';
      if (!ok) return false;
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

std::string CMediaLibrary::ContentType(const std::string& relative) {
  // Suffixes are matched case-sensitively, so "A.FLV" gets application/octet-stream.
  if (EndsWith(relative, ".flv")) return "video/x-flv";
  if (EndsWith(relative, ".swf")) return "application/x-shockwave-flash";
  if (EndsWith(relative, ".xml")) return "text/xml; charset=utf-8";
  if (EndsWith(relative, ".png")) return "image/png";
  return "application/octet-stream";
}

std::vector<std::string> CMediaLibrary::MissingFiles() const {
  std::vector<std::string> missing;
  for (const std::string& file : CCatalogue::MediaFiles()) {
    if (!IsRegularFile(state_.media_folder + file)) missing.push_back(file);
  }
  return missing;
}

}  // namespace orin::demo
