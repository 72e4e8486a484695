#pragma once
// Incremental decoder of a chunked reply body, apart from any socket so that it can be tested and
// fuzzed on its own. Each chunk is a size line of at most 10 hexadecimal characters ended by
// CR LF (no extensions), then the data and its own CR LF; the zero-size chunk ends the body and
// trailer lines are not read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orin {

class CChunkedDecoder {
 public:
  // A size line must show its CR LF within this many bytes.
  static constexpr size_t kSizeLineWindow = 12;

  enum class Status {
    NeedMore,     // all input taken; feed more bytes
    Done,         // the zero-size chunk is complete; bytes after it were not taken
    BadSizeLine,  // not a hexadecimal number, too long, or a size that does not fit 32 bits
    BadChunkEnd,  // the data of a chunk was not followed by CR LF
  };

  struct Step {
    Status status = Status::NeedMore;
    size_t consumed = 0;           // bytes of the input taken
    bool sizeLineTookAll = false;  // the last thing taken was a size line ending the input
  };

  // Any thread (one decoder per body). Takes as much of `input` as it can, appending the data of
  // each chunk to `body` (whose last two bytes, each chunk's CR LF, are removed once checked).
  Step Feed(std::string_view input, std::string& body);

  // True between chunks (also inside a size line): a body cut off here ended on a chunk boundary.
  bool ExpectsSizeLine() const { return state_ == State::SizeLine; }

 private:
  enum class State { SizeLine, Data, Done, Failed };

  bool TakeSizeLine();
  bool ChunkEndIsValid(std::string& body) const;
  Step Fail(Step step, Status failure);

  State state_ = State::SizeLine;
  std::string sizeLine_;                  // the size line so far, at most kSizeLineWindow bytes
  uint32_t chunkLength_ = 0;              // data plus its CR LF
  uint32_t remaining_ = 0;                // of chunkLength_, still to come
  Status failure_ = Status::BadSizeLine;  // what Feed keeps answering once failed
};

}  // namespace orin
