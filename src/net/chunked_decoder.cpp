#include "net/chunked_decoder.h"

#include <algorithm>
#include <optional>

namespace orin {
namespace {

std::optional<uint32_t> HexChunkSize(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + static_cast<uint64_t>(digit);
    // The chunk's own CR LF is counted with it, and the sum must still fit.
    if (value > UINT32_MAX - 2) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

// The size line is complete once it ends with CR LF; its length is then at most the window.
bool CChunkedDecoder::TakeSizeLine() {
  std::optional<uint32_t> size = HexChunkSize(std::string_view(sizeLine_).substr(0, sizeLine_.size() - 2));
  sizeLine_.clear();
  if (!size) return false;
  chunkLength_ = *size + 2;
  remaining_ = chunkLength_;
  return true;
}

// After each chunk the body must end with the chunk's CR LF and hold at least one more byte
// (so a body whose only chunk is the zero-size one counts as broken).
bool CChunkedDecoder::ChunkEndIsValid(std::string& body) const {
  if (body.size() < 3 || body.compare(body.size() - 2, 2, "\r\n") != 0) return false;
  body.resize(body.size() - 2);
  return true;
}

CChunkedDecoder::Step CChunkedDecoder::Fail(Step step, Status failure) {
  state_ = State::Failed;
  failure_ = failure;
  step.status = failure;
  return step;
}

CChunkedDecoder::Step CChunkedDecoder::Feed(std::string_view input, std::string& body) {
  Step step;
  while (state_ == State::SizeLine || state_ == State::Data) {
    if (step.consumed == input.size()) return step;  // NeedMore
    step.sizeLineTookAll = false;
    if (state_ == State::SizeLine) {
      sizeLine_.push_back(input[step.consumed++]);
      bool ended = sizeLine_.size() >= 2 && sizeLine_.compare(sizeLine_.size() - 2, 2, "\r\n") == 0;
      if (!ended) {
        if (sizeLine_.size() >= kSizeLineWindow) return Fail(step, Status::BadSizeLine);
        continue;
      }
      if (!TakeSizeLine()) return Fail(step, Status::BadSizeLine);
      state_ = State::Data;
      step.sizeLineTookAll = step.consumed == input.size();
      continue;
    }
    size_t take = std::min<size_t>(remaining_, input.size() - step.consumed);
    body.append(input.data() + step.consumed, take);
    step.consumed += take;
    remaining_ -= static_cast<uint32_t>(take);
    if (remaining_ > 0) continue;
    if (!ChunkEndIsValid(body)) return Fail(step, Status::BadChunkEnd);
    state_ = chunkLength_ == 2 ? State::Done : State::SizeLine;
  }
  step.status = state_ == State::Done ? Status::Done : failure_;
  return step;
}

}  // namespace orin
