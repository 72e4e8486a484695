#include "body.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace orin::demo {
namespace {

using Clock = std::chrono::steady_clock;

// What one response has sent so far, for the rate and the cut.
struct SendState {
  Clock::time_point started = Clock::now();
  long long sent = 0;
};

// Sleeps until `sent` bytes are due at `rate`, in short steps so a stop is noticed.
bool WaitForRate(const SendState& state, long long rate, const std::atomic<bool>& stopping) {
  if (rate <= 0) return !stopping;
  auto due = state.started + std::chrono::microseconds(state.sent * 1000000 / rate);
  while (Clock::now() < due) {
    if (stopping) return false;
    auto step = std::min<Clock::duration>(due - Clock::now(), std::chrono::milliseconds(50));
    std::this_thread::sleep_for(step);
  }
  return !stopping;
}

// Writes the next piece of the body from `offset`, at most `limit` bytes. False ends the
// response: a read or write error, a stop, or the cut reached (the connection is then closed).
bool WritePiece(const CBody& body, size_t offset, size_t limit, const BodyShape& shape, SendState& state,
                const std::atomic<bool>& stopping, httplib::DataSink& sink) {
  size_t length = std::min(limit, shape.piece);
  bool cut_now = false;
  if (shape.cut_after >= 0 && state.sent + static_cast<long long>(length) >= shape.cut_after) {
    length = static_cast<size_t>(std::max(0LL, shape.cut_after - state.sent));
    cut_now = true;
  }
  if (!WaitForRate(state, shape.rate, stopping)) return false;
  std::string piece;
  if (length > 0) {
    if (!body.Read(offset, length, piece)) return false;
    if (!sink.write(piece.data(), piece.size())) return false;
    state.sent += static_cast<long long>(piece.size());
  }
  return !cut_now;
}

}  // namespace

ByteRange ParseByteRange(const std::string& header, size_t size) {
  ByteRange range;
  const std::string prefix = "bytes=";
  if (header.compare(0, prefix.size(), prefix) != 0) return range;
  std::string ranges = header.substr(prefix.size());
  size_t dash = ranges.find('-');
  if (dash == std::string::npos || ranges.find(',') != std::string::npos) return range;
  std::string from = ranges.substr(0, dash), to = ranges.substr(dash + 1);
  auto number = [](const std::string& text, unsigned long long* value) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *value = std::stoull(text);
    return true;
  };
  unsigned long long a = 0, b = 0;
  if (from.empty()) {  // the last n bytes
    if (!number(to, &b)) return range;
    if (b == 0 || size == 0) {
      range.kind = ByteRange::Kind::Unsatisfiable;
      return range;
    }
    range.kind = ByteRange::Kind::Part;
    range.first = b >= size ? 0 : size - static_cast<size_t>(b);
    range.last = size - 1;
    return range;
  }
  if (!number(from, &a) || (!to.empty() && (!number(to, &b) || b < a))) return range;
  if (a >= size) {
    range.kind = ByteRange::Kind::Unsatisfiable;
    return range;
  }
  range.kind = ByteRange::Kind::Part;
  range.first = static_cast<size_t>(a);
  range.last = to.empty() || b >= size ? size - 1 : static_cast<size_t>(b);
  return range;
}

std::shared_ptr<CBody> CBody::Slice(std::shared_ptr<CBody> whole, size_t first, size_t length) {
  std::shared_ptr<CBody> slice(new CBody());
  slice->whole_ = std::move(whole);
  slice->slice_first_ = first;
  slice->slice_length_ = length;
  return slice;
}

std::shared_ptr<CBody> CBody::FromText(std::string text) {
  std::shared_ptr<CBody> body(new CBody());
  body->prefix_ = std::move(text);
  return body;
}

std::shared_ptr<CBody> CBody::FromFile(const std::string& path, long long offset, std::string prefix) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || offset < 0 || offset > info.st_size) {
    close(fd);
    return nullptr;
  }
  std::shared_ptr<CBody> body(new CBody());
  body->prefix_ = std::move(prefix);
  body->fd_ = fd;
  body->file_offset_ = offset;
  body->file_length_ = info.st_size - offset;
  return body;
}

CBody::~CBody() {
  if (fd_ >= 0) close(fd_);
}

size_t CBody::Size() const { return whole_ ? slice_length_ : prefix_.size() + static_cast<size_t>(file_length_); }

bool CBody::Read(size_t offset, size_t length, std::string& out) const {
  if (whole_) {
    if (offset >= slice_length_) {
      out.clear();
      return length == 0;
    }
    return whole_->Read(slice_first_ + offset, std::min(length, slice_length_ - offset), out);
  }
  out.clear();
  if (offset >= Size()) return length == 0;
  length = std::min(length, Size() - offset);
  if (offset < prefix_.size()) {
    size_t from_prefix = std::min(length, prefix_.size() - offset);
    out.append(prefix_, offset, from_prefix);
    offset += from_prefix;
    length -= from_prefix;
  }
  if (length == 0) return true;
  size_t start = out.size();
  out.resize(start + length);
  off_t position = static_cast<off_t>(file_offset_ + static_cast<long long>(offset - prefix_.size()));
  size_t done = 0;
  while (done < length) {
    ssize_t n = pread(fd_, out.data() + start + done, length - done, position + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void CBody::Install(httplib::Response& res, std::shared_ptr<CBody> body, const std::string& content_type,
                    const BodyShape& shape, const std::atomic<bool>& stopping) {
  auto state = std::make_shared<SendState>();
  const std::atomic<bool>* stop = &stopping;
  res.body.clear();
  switch (shape.framing) {
    case BodyShape::Framing::Length: {
      ByteRange range = ParseByteRange(shape.range, body->Size());
      if (range.kind == ByteRange::Kind::Unsatisfiable) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(body->Size()));
        res.set_content("", content_type);
        return;
      }
      if (range.kind == ByteRange::Kind::Part) {
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) +
                                            "/" + std::to_string(body->Size()));
        body = Slice(body, range.first, range.last - range.first + 1);
      }
      if (body->Size() == 0) {  // a provider of length 0 would be taken for one without length
        res.set_content("", content_type);
        return;
      }
      res.set_content_provider(body->Size(), content_type,
                               [body, shape, state, stop](size_t offset, size_t length, httplib::DataSink& sink) {
                                 return WritePiece(*body, offset, length, shape, *state, *stop, sink);
                               });
      return;
    }
    case BodyShape::Framing::Chunked:
      if (res.status == -1) res.status = 200;  // a Range header must not turn it into a 206
      res.set_chunked_content_provider(
          content_type, [body, shape, state, stop](size_t offset, httplib::DataSink& sink) {
            if (offset >= body->Size()) {
              sink.done();
              return true;
            }
            return WritePiece(*body, offset, body->Size() - offset, shape, *state, *stop, sink);
          });
      return;
    case BodyShape::Framing::UntilClose:
      if (res.status == -1) res.status = 200;
      res.set_header("Connection", "close");
      res.set_content_provider(content_type, [body, shape, state, stop](size_t offset, httplib::DataSink& sink) {
        if (offset >= body->Size()) {
          sink.done();
          return true;
        }
        return WritePiece(*body, offset, body->Size() - offset, shape, *state, *stop, sink);
      });
      return;
  }
}

}  // namespace orin::demo
