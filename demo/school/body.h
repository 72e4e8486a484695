#pragma once
// A reply body and the way it goes out: a text, a part of a file, or both (the FLV header in
// front of a file's bytes), sent with a length, chunked, or until the connection closes, at an
// optional byte rate and optionally cut off after some bytes. A body sent with a length answers
// one "Range: bytes=…" itself (206 with Content-Range, 416 when unsatisfiable): cpp-httplib 0.11's
// own range code announces lengths beyond the end of a body.
#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>

namespace orin::demo {

struct BodyShape {
  enum class Framing { Length, Chunked, UntilClose };
  Framing framing = Framing::Length;
  long long rate = 0;        // bytes per second; 0: as fast as the connection takes them
  long long cut_after = -1;  // close the connection after this many body bytes; -1: never
  size_t piece = 16384;      // bytes written per step (and chunk size when chunked)
  std::string range;         // the request's Range header ("" when none)
};

// The byte range a Range header asks of a body of `size` bytes.
struct ByteRange {
  enum class Kind { Whole, Part, Unsatisfiable };
  Kind kind = Kind::Whole;
  size_t first = 0;
  size_t last = 0;  // inclusive
};
// One range of "bytes=a-b", "bytes=a-" or "bytes=-n"; a header of another form, or of several
// ranges, is ignored (the whole body is sent), as HTTP allows.
ByteRange ParseByteRange(const std::string& header, size_t size);

class CBody {
 public:
  // A body held in memory.
  static std::shared_ptr<CBody> FromText(std::string text);
  // `prefix` followed by the file's bytes from `offset` to its end; nullptr when the file cannot
  // be opened or `offset` lies beyond its end.
  static std::shared_ptr<CBody> FromFile(const std::string& path, long long offset, std::string prefix = "");
  ~CBody();
  CBody(const CBody&) = delete;
  CBody& operator=(const CBody&) = delete;

  size_t Size() const;
  // Copies up to `length` bytes from `offset`; false on a read error.
  bool Read(size_t offset, size_t length, std::string& out) const;

  // Hands the body to the response, answering `shape.range` when it is sent with a length. Ends
  // early (closing the connection) once `stopping` is set.
  static void Install(httplib::Response& res, std::shared_ptr<CBody> body, const std::string& content_type,
                      const BodyShape& shape, const std::atomic<bool>& stopping);

 private:
  CBody() = default;
  // The bytes [first, first + length) of `whole` as a body of their own.
  static std::shared_ptr<CBody> Slice(std::shared_ptr<CBody> whole, size_t first, size_t length);

  std::shared_ptr<CBody> whole_;  // set for a slice: reads go there, shifted by slice_first_
  size_t slice_first_ = 0;
  size_t slice_length_ = 0;
  std::string prefix_;
  int fd_ = -1;
  long long file_offset_ = 0;
  long long file_length_ = 0;
};

}  // namespace orin::demo
