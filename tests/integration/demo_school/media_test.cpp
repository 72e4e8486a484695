// Media: whole files, byte ranges and FLV pseudo-streaming byte-compared with the files, the
// keyframe index as ffprobe reads it, the SWF pages' structure, lesson XML, and the data centres'
// throughputs and on/off switch.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <thread>

#include "demo_http.h"
#include "support/demo_school_process.h"

namespace orin::test {
namespace {

// The 13 bytes that every start= reply begins with: the 9-byte FLV file header followed by the
// 4-byte zero previous-tag size. The explicit length is needed because the literal holds zero
// bytes, which would end a plain C-string constructor.
const std::string kFlvHeader("FLV\x01\x01\x00\x00\x00\x09\x00\x00\x00\x00", 13);

std::string Media(const std::string& relative) {
  std::string bytes = ReadBinaryFile(std::string(ORIN_DEMO_MEDIA_DIR) + relative);
  // EXPECT rather than ASSERT, so the test goes on with an empty string and fails at the
  // comparisons that follow.
  EXPECT_FALSE(bytes.empty()) << relative << " is missing: run demo/school/make_media.sh";
  return bytes;
}

// Output (stdout and stderr) of a shell command.
std::string RunCommand(const std::string& command) {
  std::string output;
  // The "e" mode makes the pipe close-on-exec, so it is not inherited by other children, such as
  // the ones run at the same time in DataCentresHaveDistinctThroughputs.
  FILE* pipe = popen((command + " 2>&1").c_str(), "re");
  if (!pipe) return output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

// File positions of the keyframe index, as ffprobe's FLV reader reports them.
std::vector<long long> KeyframePositions(const std::string& url) {
  std::vector<long long> positions;
  // ffprobe fetches the URL from the server, so these positions describe the served file. Only the
  // filepositions number of each trace line is kept; the times value is ignored.
  std::string trace = RunCommand("ffprobe -v trace -i '" + url + "'");
  static const std::regex kLine(R"(keyframe filepositions = (\d+) times = (\d+))");
  for (auto it = std::sregex_iterator(trace.begin(), trace.end(), kLine); it != std::sregex_iterator(); ++it) {
    positions.push_back(std::stoll((*it)[1]));
  }
  return positions;
}

class DemoMedia : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp skips the test body, so no test runs against a program that did not
  // start.
  void SetUp() override { ASSERT_TRUE(school_.Started()) << school_.Error(); }
  // A member initialiser, so each test gets its own freshly started process.
  DemoSchoolProcess school_{ORIN_DEMO_SCHOOL_EXE};
};

TEST_F(DemoMedia, WholeFilesAndByteRangesMatchTheFiles) {
  for (const char* relative : {"video/lesson-b.flv", "doc/14/page2.swf", "xml/lesson-15.xml", "logo.png"}) {
    std::string file = Media(relative);
    size_t size = file.size();
    // The web host and the fastest data centre serve the same bytes.
    for (const std::string& base : {school_.Url("/media/"), school_.CentreUrl(2, "/media/")}) {
      std::string url = base + relative;
      HttpReply whole = HttpGet(url);
      ASSERT_EQ(whole.status, 200) << url;
      EXPECT_EQ(whole.body, file) << url;
      EXPECT_EQ(whole.Header("Content-Length"), std::to_string(size));
      EXPECT_EQ(whole.Header("Accept-Ranges"), "bytes");

      struct Range {
        std::string header;
        size_t first, last;
      };
      // For a 1000-byte file these ranges are: 10 to 99; "bytes=-50" meaning the last 50 bytes,
      // 950 to 999; "bytes=993-" from 993 to the end, 993 to 999; and "bytes=0-0", a single byte.
      const Range ranges[] = {{"bytes=10-99", 10, 99},
                              {"bytes=-50", size - 50, size - 1},
                              {"bytes=" + std::to_string(size - 7) + "-", size - 7, size - 1},
                              {"bytes=0-0", 0, 0}};
      for (const Range& range : ranges) {
        HttpReply part = HttpGet(url, {"Range: " + range.header});
        EXPECT_EQ(part.status, 206) << url << " " << range.header;
        // Range ends are inclusive, hence the +1; 10 to 99 is 90 bytes.
        EXPECT_EQ(part.body, file.substr(range.first, range.last - range.first + 1)) << range.header;
        EXPECT_EQ(part.Header("Content-Range"), "bytes " + std::to_string(range.first) + "-" +
                                                    std::to_string(range.last) + "/" + std::to_string(size));
      }
      HttpReply beyond = HttpGet(url, {"Range: bytes=" + std::to_string(size + 10) + "-"});
      EXPECT_EQ(beyond.status, 416);
      EXPECT_EQ(beyond.Header("Content-Range"), "bytes */" + std::to_string(size));
      // The end is clamped rather than refused; for a 1000-byte file "bytes=995-1005" returns
      // bytes 995 to 999.
      HttpReply past_end = HttpGet(url, {"Range: bytes=" + std::to_string(size - 5) + "-" + std::to_string(size + 5)});
      EXPECT_EQ(past_end.status, 206) << "the range is cut at the end of the file";
      EXPECT_EQ(past_end.body, file.substr(size - 5));
      // A request for several ranges is answered with the whole file, not a multipart reply.
      EXPECT_EQ(HttpGet(url, {"Range: bytes=0-1,5-6"}).body, file) << "several ranges: the whole file";
    }
  }
  EXPECT_EQ(HttpGet(school_.Url("/media/logo.png"), {}, true).Header("Content-Length"),
            std::to_string(Media("logo.png").size()))
      << "HEAD";
}

TEST_F(DemoMedia, StartAnswersTheFlvHeaderFollowedByExactlyTheFileFromTheOffset) {
  std::string file = Media("video/lesson-a.flv");
  std::vector<long long> keyframes = KeyframePositions(school_.Url("/media/video/lesson-a.flv"));
  ASSERT_GE(keyframes.size(), 5u);
  // The offsets are the second byte, the first byte after the FLV header, an arbitrary block
  // boundary, a real keyframe and the last byte. Each reply must be 13 + size - offset long; for a
  // 100000-byte file and offset 4096 that is 95917 bytes.
  std::vector<long long> offsets = {1, 13, 4096, keyframes[4], static_cast<long long>(file.size()) - 1};
  for (long long offset : offsets) {
    HttpReply reply = HttpGet(
        school_.CentreUrl(2, "/media/video/lesson-a.flv?courseId=101&fileId=11&start=" + std::to_string(offset)));
    ASSERT_EQ(reply.status, 200) << offset;
    EXPECT_EQ(reply.Header("Content-Length"), std::to_string(13 + file.size() - offset));
    ASSERT_EQ(reply.body.size(), 13 + file.size() - offset) << offset;
    EXPECT_EQ(reply.body.substr(0, 13), kFlvHeader);
    EXPECT_TRUE(reply.body.compare(13, std::string::npos, file, offset) == 0) << "bytes from " << offset;
  }
  // The file already begins with the FLV header, so start=0 must return the file unchanged, not
  // the header twice.
  EXPECT_EQ(HttpGet(school_.Url("/media/video/lesson-a.flv?start=0")).body, file);
  // start equal to the size leaves no bytes to send, so it is out of range just like a byte range
  // past the end.
  HttpReply beyond = HttpGet(school_.Url("/media/video/lesson-a.flv?start=" + std::to_string(file.size())));
  EXPECT_EQ(beyond.status, 416);
  EXPECT_EQ(beyond.Header("Content-Range"), "bytes */" + std::to_string(file.size()));
  EXPECT_EQ(HttpGet(school_.Url("/media/video/lesson-a.flv?start=x1")).status, 400);
  EXPECT_EQ(HttpGet(school_.Url("/media/doc/14/page1.swf?start=5")).body, Media("doc/14/page1.swf"))
      << "start= is for FLV only";
}

TEST_F(DemoMedia, FfprobeReadsTheWholeKeyframeIndexAndAStreamFromAKeyframe) {
  std::string file = Media("video/lesson-a.flv");
  std::vector<long long> keyframes = KeyframePositions(school_.Url("/media/video/lesson-a.flv"));
  ASSERT_EQ(keyframes.size(), 20u) << "one keyframe a second for 20 seconds";
  for (long long position : keyframes) {
    ASSERT_LT(position + 11, static_cast<long long>(file.size()));
    // A tag type of 9 marks a video tag. The byte 11 bytes in is the first byte of the video data,
    // whose high nibble 1 marks a keyframe.
    EXPECT_EQ(file[position], 9) << "a video tag starts at " << position;
    EXPECT_EQ(static_cast<unsigned char>(file[position + 11]) >> 4, 1) << "a keyframe at " << position;
  }
  std::string codecs = RunCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 -i '" +
                                  school_.Url("/media/video/lesson-a.flv") + "'");
  EXPECT_NE(codecs.find("h264"), std::string::npos) << codecs;
  EXPECT_NE(codecs.find("aac"), std::string::npos) << codecs;

  // From a keyframe the answer is the header and a whole sequence of tags: every tag's
  // previous-tag-size field matches, and the last one ends the file.
  HttpReply stream = HttpGet(school_.Url("/media/video/lesson-a.flv?start=" + std::to_string(keyframes[10])));
  const std::string& bytes = stream.body;
  ASSERT_GT(bytes.size(), 13u + 11u);
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  size_t position = 13;
  EXPECT_EQ(byte(position), 9) << "a video tag first";
  EXPECT_EQ(byte(position + 11) >> 4, 1) << "a keyframe first";
  int tags = 0;
  // Walks the tags: an 11-byte header with a big-endian 24-bit data size at bytes 1 to 3, the
  // data, then a 4-byte previous-tag size equal to 11 + data size. For example, a data size of 500
  // puts the size field at position + 511, requires it to read 511, and puts the next tag at
  // position + 515.
  while (position + 11 <= bytes.size()) {
    size_t data_size = (byte(position + 1) << 16) | (byte(position + 2) << 8) | byte(position + 3);
    size_t end = position + 11 + data_size;
    ASSERT_LE(end + 4, bytes.size()) << "tag " << tags;
    size_t previous = (byte(end) << 24) | (byte(end + 1) << 16) | (byte(end + 2) << 8) | byte(end + 3);
    ASSERT_EQ(previous, 11 + data_size) << "tag " << tags;
    position = end + 4;
    ++tags;
  }
  // The loop stops once fewer than 11 bytes remain, so a partial trailing tag would leave position
  // short of the body size.
  EXPECT_EQ(position, bytes.size());
  EXPECT_GT(tags, 100);
}

// SWF structure: header, tags, and every shape's outline decoded bit by bit.
class SwfReader {
 public:
  // Keeps a reference, so the string must outlive the reader. Bits reads most-significant bit
  // first; for the byte 0xA0, Bits(3) gives 0b101 = 5. Reading past the end sets overrun_ and
  // returns 0, so callers must check overrun().
  explicit SwfReader(const std::string& bytes) : bytes_(bytes) {}
  uint32_t Bits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      if (bit_ / 8 >= bytes_.size()) {
        overrun_ = true;
        return 0;
      }
      value = (value << 1) | ((static_cast<unsigned char>(bytes_[bit_ / 8]) >> (7 - bit_ % 8)) & 1);
      ++bit_;
    }
    return value;
  }
  int32_t Signed(int count) {
    uint32_t value = Bits(count);
    // Two's complement over `count` bits; for example, Bits(4) = 14 (0b1110) gives 14 - 16 = -2. A
    // count of 0 gives 0.
    if (count > 0 && (value >> (count - 1)) & 1) return static_cast<int32_t>(value) - (1 << count);
    return static_cast<int32_t>(value);
  }
  // Rounds up to the next byte boundary, so bit 13 becomes bit 16. It does nothing when the
  // position is already aligned.
  void Align() { bit_ = (bit_ + 7) / 8 * 8; }
  size_t Byte() const { return bit_ / 8; }
  // Not bounds-checked; a skip past the end is caught by the next Bits call.
  void Skip(size_t bytes) { bit_ += bytes * 8; }
  uint32_t U8() { return Bits(8); }
  uint32_t U16() { return U8() | (U8() << 8); }
  bool overrun() const { return overrun_; }

 private:
  const std::string& bytes_;
  size_t bit_ = 0;
  bool overrun_ = false;
};

// Decodes a DefineShape body; false when the records do not parse or a path does not close.
bool ShapeOutlinesClose(const std::string& body, int* paths) {
  SwfReader r(body);
  r.U16();  // shape id
  // The bounds rectangle is a 5-bit field width followed by four signed values in the order xmin,
  // xmax, ymin, ymax, which the check of every point below relies on.
  int n = static_cast<int>(r.Bits(5));
  int bounds[4];
  for (int& b : bounds) b = r.Signed(n);
  r.Align();
  int fills = static_cast<int>(r.U8());
  for (int i = 0; i < fills; ++i) {
    if (r.U8() != 0) return false;  // solid fills only
    // Skips the three colour bytes of each solid fill.
    r.Skip(3);
  }
  if (r.U8() != 0) return false;  // no line styles
  // The widths of the fill and line style indices that style-change records carry.
  int fill_bits = static_cast<int>(r.Bits(4));
  int line_bits = static_cast<int>(r.Bits(4));
  int x = 0, y = 0, start_x = 0, start_y = 0;
  bool open = false;
  *paths = 0;
  for (;;) {
    if (r.overrun()) return false;
    if (r.Bits(1) == 0) {
      uint32_t flags = r.Bits(5);
      // Flag bit 1 starts a new path with an absolute move. Before it, and at the end record (all
      // flags zero), the pen must be back where the current path began. The first move passes
      // because open is still false.
      if (flags == 0 || (flags & 1)) {  // end, or a move: the previous path must be closed
        if (open && (x != start_x || y != start_y)) return false;
      }
      if (flags == 0) break;
      if (flags & 0x10) return false;  // new styles are not used
      if (flags & 1) {
        int bits = static_cast<int>(r.Bits(5));
        x = start_x = r.Signed(bits);
        y = start_y = r.Signed(bits);
        open = true;
        ++*paths;
      }
      // The style indices are read only to stay in step with the bit stream.
      if (flags & 2) r.Bits(fill_bits);
      if (flags & 4) r.Bits(fill_bits);
      if (flags & 8) r.Bits(line_bits);
      continue;
    }
    if (r.Bits(1) == 0) return false;  // curves are not used
    // An edge record's coordinate width is stored minus 2. A set general-line bit is followed by
    // both deltas; otherwise a vertical bit chooses a dy or a dx. A square moved to (0,0) with
    // edges (+100,0), (0,+100), (-100,0), (0,-100) ends back at its start and passes.
    int bits = static_cast<int>(r.Bits(4)) + 2;
    if (r.Bits(1)) {
      x += r.Signed(bits);
      y += r.Signed(bits);
    } else if (r.Bits(1)) {
      y += r.Signed(bits);
    } else {
      x += r.Signed(bits);
    }
    // Every point reached must lie inside the declared bounds.
    if (x < bounds[0] || x > bounds[1] || y < bounds[2] || y > bounds[3]) return false;
  }
  r.Align();
  // After the end record the shape must end on a byte boundary exactly at the end of the tag body.
  return !r.overrun() && r.Byte() == body.size();
}

TEST_F(DemoMedia, DocumentPagesAreWellFormedUncompressedSwf) {
  // Each pair is a document number and its page count.
  const std::vector<std::pair<int, int>> documents = {{13, 1}, {14, 3}, {16, 3}, {32, 4}, {52, 2}};
  for (const auto& [document, pages] : documents) {
    std::string previous;
    for (int page = 1; page <= pages; ++page) {
      std::string name = "doc/" + std::to_string(document) + "/page" + std::to_string(page) + ".swf";
      std::string swf = HttpGet(school_.Url("/media/" + name)).body;
      ASSERT_EQ(swf, Media(name));
      ASSERT_GT(swf.size(), 21u);
      EXPECT_EQ(swf.substr(0, 3), "FWS") << name;
      // "FWS" is the uncompressed SWF signature; the following byte is the format version.
      EXPECT_EQ(swf[3], 10);
      SwfReader r(swf);
      // Skips the signature and version to reach the 32-bit file length.
      r.Skip(4);
      uint32_t length = r.U16() | (r.U16() << 16);
      EXPECT_EQ(length, swf.size()) << name;
      int n = static_cast<int>(r.Bits(5));
      int frame[4];
      for (int& f : frame) f = r.Signed(n);
      r.Align();
      // The frame size is in twips (20 per pixel), so 800 by 600 pixels is 16000 by 12000;
      // frame[1] and frame[3] are xmax and ymax.
      EXPECT_EQ(frame[1], 800 * 20);
      EXPECT_EQ(frame[3], 600 * 20);
      r.U16();  // frame rate
      EXPECT_EQ(r.U16(), 1u) << "one frame";
      std::vector<int> codes;
      while (r.Byte() + 2 <= swf.size()) {
        uint32_t code_and_length = r.U16();
        // The upper 10 bits are the tag code and the lower 6 the length. 0x3F means a 32-bit
        // length follows, so 0x0040 is code 1 with length 0.
        uint32_t code = code_and_length >> 6, size = code_and_length & 0x3F;
        if (size == 0x3F) size = r.U16() | (r.U16() << 16);
        ASSERT_LE(r.Byte() + size, swf.size()) << name;
        std::string body = swf.substr(r.Byte(), size);
        r.Skip(size);
        codes.push_back(static_cast<int>(code));
        // Code 2 is DefineShape, whose body is decoded path by path.
        if (code == 2) {
          int paths = 0;
          EXPECT_TRUE(ShapeOutlinesClose(body, &paths)) << name;
          EXPECT_GT(paths, 0);
        }
        // Stops at the End tag so that the next check can require it to be the last bytes of the
        // file.
        if (code == 0) break;
      }
      EXPECT_EQ(r.Byte(), swf.size()) << "End is the last tag";
      ASSERT_FALSE(codes.empty());
      EXPECT_EQ(codes.front(), 69) << "FileAttributes first";
      EXPECT_EQ(codes.back(), 0);
      EXPECT_EQ(std::count(codes.begin(), codes.end(), 2), 3);   // card, bars, page number
      EXPECT_EQ(std::count(codes.begin(), codes.end(), 26), 3);  // each placed
      EXPECT_EQ(std::count(codes.begin(), codes.end(), 1), 1);   // ShowFrame
      // Comparing with the previous page catches pages served as copies of one another.
      EXPECT_NE(swf, previous) << "each page differs";
      previous = swf;
    }
  }
}

TEST_F(DemoMedia, LessonXmlOfTheThreeScreenLesson) {
  HttpReply xml = HttpGet(school_.Url("/course.do?action=getLessonXml&courseId=101&id=15"));
  ASSERT_EQ(xml.status, 200);
  EXPECT_EQ(xml.Header("Content-Type"), "text/xml;charset=utf-8");
  EXPECT_EQ(xml.body, Media("xml/lesson-15.xml"));
  // Each screen of the lesson appears as one page element with a single-digit number, so three
  // matches mean three screens.
  std::regex page(R"re(<page number="(\d)" file="page\d\.swf" start="\d+"/>)re");
  EXPECT_EQ(std::distance(std::sregex_iterator(xml.body.begin(), xml.body.end(), page), std::sregex_iterator()), 3);
  // Lesson 11 and course 102 have no lesson XML, so both 404.
  EXPECT_EQ(HttpGet(school_.Url("/course.do?action=getLessonXml&courseId=101&id=11")).status, 404);
  EXPECT_EQ(HttpGet(school_.Url("/course.do?action=getLessonXml&courseId=102&id=15")).status, 404);
}

TEST_F(DemoMedia, OnlyPlainMediaNamesAreServed) {
  // Dot segments, an encoded dot segment, a missing file, the bare folder and a doubled slash.
  // They are sent over the raw socket so each target reaches the server exactly as written,
  // without a client normalising it first.
  const char* targets[] = {"/media/../demo_school.cpp",
                           "/media/video/../../make_media.sh",
                           "/media/%2e%2e/README.md",
                           "/media/video/none.flv",
                           "/media/",
                           "/media/video//lesson-a.flv"};
  for (const char* target : targets) {
    RawReply raw = RawExchange(school_.HttpPort(), ClientRequest(school_.HttpPort(), target));
    EXPECT_NE(raw.Head().find(" 404 "), std::string::npos) << target << "\n" << raw.Head();
  }
  // Data centres answer only under /media/, so the web host's sign-in address is unknown there.
  EXPECT_EQ(HttpGet(school_.CentreUrl(0, "/login.do")).status, 404) << "a data centre serves media only";
}

TEST_F(DemoMedia, DataCentresHaveDistinctThroughputs) {
  // The same file from every centre at once for 3 s: sh (4 MiB/s) delivers all 2.2 MB, bj
  // (128 KiB/s) about 400 KB, gz (48 KiB/s) about 160 KB.
  size_t received[3] = {0, 0, 0};
  // Centre index 0 is bj, 1 is gz and 2 is sh, as the later checks use them. Each thread writes
  // only its own slot of received, and the join makes the counts visible before they are compared.
  std::vector<std::thread> readers;
  for (size_t i = 0; i < 3; ++i) {
    readers.emplace_back([&, i] {
      // curl's -m 3 caps each download at three seconds, and wc -c counts what arrived in that
      // time.
      std::string command = "curl -s -m 3 -o - '" + school_.CentreUrl(i, "/media/video/lesson-a.flv") + "' | wc -c";
      received[i] = std::stoul(RunCommand(command));
    });
  }
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(received[2], Media("video/lesson-a.flv").size());
  // bj must beat gz by more than double but stay under a quarter of the whole file that sh
  // delivers. About 393 KB at 128 KiB/s for 3 s clears both 2 × 147 KB for gz and a quarter of 2.2
  // MB.
  EXPECT_GT(received[0], 2 * received[1]) << received[0] << " " << received[1];
  EXPECT_LT(received[0], received[2] / 4);
  EXPECT_GT(received[1], 0u);

  // The rate is a switch: gz unlimited delivers the whole file too.
  HttpGet(school_.Url("/_demo/dc?idc=gz&rate=0"));
  EXPECT_EQ(HttpGet(school_.CentreUrl(1, "/media/video/lesson-a.flv")).body.size(), Media("video/lesson-a.flv").size());
}

TEST_F(DemoMedia, ADataCentreCanBeTakenDownAndBroughtBack) {
  // The answer is a JSON array whose first element describes bj.
  Json::Value down = HttpGet(school_.Url("/_demo/dc?idc=bj&state=down")).JsonBody();
  EXPECT_FALSE(down[0]["up"].asBool());
  HttpReply refused = HttpGet(school_.CentreUrl(0, "/media/logo.png"));
  // curl code 7 is libcurl's "couldn't connect": a centre that is down stops listening instead of
  // answering with an error status.
  EXPECT_EQ(refused.curl_code, 7) << "connection refused";
  EXPECT_EQ(HttpGet(school_.CentreUrl(1, "/media/logo.png")).status, 200) << "the others still serve";
  Json::Value up = HttpGet(school_.Url("/_demo/dc?idc=bj&state=up")).JsonBody();
  EXPECT_TRUE(up[0]["up"].asBool());
  // A centre brought back listens on the same port the ready line gave it.
  EXPECT_EQ(up[0]["port"].asInt(), school_.CentrePorts()[0]);
  EXPECT_EQ(HttpGet(school_.CentreUrl(0, "/media/logo.png")).status, 200);
  // An unknown centre name is rejected with 400.
  EXPECT_EQ(HttpGet(school_.Url("/_demo/dc?idc=zz&state=down")).status, 400);
}

}  // namespace
}  // namespace orin::test
