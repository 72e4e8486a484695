// 1,000 sequential GETs of a small JSON reply (the data-centre list) from the demo school with
// CHttpClient, next to the same 1,000 with libcurl in the same run. Both open a new connection
// for every request: CHttpClient never reuses one, and libcurl is told not to
// (CURLOPT_FORBID_REUSE). The rounds alternate so both see the same machine state; the median
// round of each is compared.
//
//   bench_http_client [requests per round, default 1000] [rounds, default 5]
// The demo school is started from the program folder (orin-demo-school beside this program) on
// free ports, or set ORIN_DEMO_SCHOOL to its path.
#include "net/http_client.h"

#include <curl/curl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/support/demo_school_process.h"

namespace orin {
namespace {

using Clock = std::chrono::steady_clock;

std::string DemoProgram() {
  if (const char* path = getenv("ORIN_DEMO_SCHOOL")) return path;
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (self.parent_path() / "orin-demo-school").string();
}

size_t Append(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// Milliseconds for `count` GETs with a fresh CHttpClient each, as every caller uses it; -1 when
// one failed.
double TimeHttpClient(const std::string& url, int count) {
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    CHttpClient client;
    if (!client.Request(url, "") || client.StatusCode() != 200 || client.Body().empty()) {
      std::fprintf(stderr, "CHttpClient request %d failed: %s\n", i, client.ErrorText().c_str());
      return -1;
    }
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double TimeCurl(CURL* curl, const std::string& url, int count) {
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    body.clear();
    long status = 0;
    if (curl_easy_perform(curl) != CURLE_OK || curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
        status != 200 || body.empty()) {
      std::fprintf(stderr, "libcurl request %d failed\n", i);
      return -1;
    }
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
  const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

  char folder[] = "/tmp/bench-http-client-XXXXXX";
  if (!mkdtemp(folder)) {
    std::perror("mkdtemp");
    return 1;
  }
  int result = 0;
  {
    test::DemoSchoolProcess demo(DemoProgram(), std::string(folder) + "/demo/");
    if (!demo.Started()) {
      std::fprintf(stderr, "%s (%s)\n", demo.Error().c_str(), DemoProgram().c_str());
      result = 1;
    } else {
      const std::string url = "http://" + demo.WebHost() + "/idcParams.do?action=getAllIdcParams";
      curl_global_init(CURL_GLOBAL_DEFAULT);
      CURL* curl = curl_easy_init();
      // Warm both paths up (page cache, the demo's worker threads) before measuring.
      if (TimeHttpClient(url, 50) < 0 || TimeCurl(curl, url, 50) < 0) result = 1;
      std::vector<double> ours, theirs;
      for (int round = 0; round < rounds && result == 0; ++round) {
        double a = TimeHttpClient(url, count);
        double b = TimeCurl(curl, url, count);
        if (a < 0 || b < 0) {
          result = 1;
          break;
        }
        ours.push_back(a);
        theirs.push_back(b);
        std::printf("round %d: CHttpClient %.1f ms, libcurl %.1f ms\n", round + 1, a, b);
      }
      curl_easy_cleanup(curl);
      curl_global_cleanup();
      if (result == 0) {
        const double a = Median(ours), b = Median(theirs);
        std::printf("%d sequential GETs of %s, a new connection each (median of %d rounds)\n", count, url.c_str(),
                    rounds);
        std::printf("  CHttpClient: %8.1f ms  (%.1f us per request)\n", a, a * 1000 / count);
        std::printf("  libcurl:     %8.1f ms  (%.1f us per request)\n", b, b * 1000 / count);
        std::printf("  ratio CHttpClient / libcurl = %.2f\n", a / b);
        std::fflush(stdout);
      }
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return result;
}

}  // namespace
}  // namespace orin

int main(int argc, char** argv) { return orin::Main(argc, argv); }
