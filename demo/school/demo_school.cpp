#include "demo_school.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>

#include "demo_files.h"
#include "demo_text.h"

namespace orin::demo {
namespace {

// Fixed data of one centre; the i-th --dc-ports entry takes kCentres[i].
struct CentreDefinition {
  const char* code;
  const char* name;
  long long rate;  // bytes per second
};

// Distinct throughputs, so a speed test over the 20-second sample video has a clear winner: in
// ten seconds only the fastest centre delivers the whole file.
constexpr CentreDefinition kCentres[] = {
    {"bj", "北京电信 Beijing", 128 * 1024},
    {"gz", "广州联通 Guangzhou", 48 * 1024},
    {"sh", "上海多线 Shanghai", 4 * 1024 * 1024},
};

// Sizes of each server's own thread pool, by server kind.
constexpr size_t kMainWorkers = 48;
constexpr size_t kCentreWorkers = 24;
constexpr size_t kSiteWorkers = 8;

// Whether the current request was logged by its handler (the logger, which runs on the same
// thread after the reply was written, then passes it over).
thread_local bool request_logged = false;

// Sleeps in 20 ms steps, so a fault delay ends within about 20 ms once Stop sets stopping.
void SleepUnlessStopping(int ms, const std::atomic<bool>& stopping) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stopping && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Listening sockets: close-on-exec, and SO_REUSEADDR only (cpp-httplib's default SO_REUSEPORT
// would let a second demo share a fixed port silently).
void ListeningSocketOptions(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  fcntl(sock, F_SETFD, FD_CLOEXEC);
}

// A textual check of cpp-httplib's remote address: any 127.x.x.x IPv4 address or the IPv6 ::1.
bool IsLoopback(const std::string& address) { return address.rfind("127.", 0) == 0 || address == "::1"; }

// Joins repeated headers with "; ", so Cookie lines "a=1" and "b=2" log as "a=1; b=2".
std::string AllHeaderValues(const httplib::Request& req, const char* name) {
  std::string joined;
  auto range = req.headers.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) joined += (joined.empty() ? "" : "; ") + it->second;
  return joined;
}

}  // namespace

// Members are built in declaration order, so state_ exists before the handlers that take it;
// switches_ gets a callback into SwitchCentre for turning a centre on or off.
CDemoSchool::CDemoSchool(const DemoOptions& options)
    : options_(options),
      state_(options.data_folder, options.media_folder),
      api_(state_),
      pages_(state_),
      media_(state_),
      switches_(state_,
                [this](DataCentre& centre, bool up, std::string* error) { return SwitchCentre(centre, up, error); }) {}

// Stop also runs after a Start that failed part-way; each server and thread step in it checks
// before acting.
CDemoSchool::~CDemoSchool() { Stop(); }

std::unique_ptr<httplib::Server> CDemoSchool::MakeServer(const std::string& name, size_t workers) {
  auto server = std::make_unique<httplib::Server>();
  // A browser, the download engine and a speed test at once must not starve each other.
  server->new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  server->set_keep_alive_timeout(2);
  server->set_keep_alive_max_count(100);
  server->set_read_timeout(5);
  server->set_write_timeout(10);
  // Bodies over 64 KiB are refused by cpp-httplib itself, so such requests reach only the logger
  // below.
  server->set_payload_max_length(64 * 1024);
  server->set_socket_options(ListeningSocketOptions);
  // Requests that never reached a handler (refused by cpp-httplib itself) are logged here.
  server->set_logger([this, name](const httplib::Request& req, const httplib::Response& res) {
    // Reset after every reply, so the next request on this worker thread starts unlogged.
    if (!request_logged) LogRequest(name, req, res.status, "");
    request_logged = false;
  });
  return server;
}

AddRoute CDemoSchool::Router(httplib::Server& server, const std::string& name, const DataCentre* centre) {
  // The server is captured by reference, so the returned AddRoute must not outlive it.
  return [this, &server, name, centre](const std::string& pattern, RouteHandler handler) {
    server.Get(pattern, [this, name, centre, handler](const httplib::Request& req, httplib::Response& res) {
      Handle(name, centre, handler, req, res);
    });
  };
}

void CDemoSchool::Handle(const std::string& name, const DataCentre* centre, const RouteHandler& handler,
                         const httplib::Request& req, httplib::Response& res) {
  BodyShape shape;
  // Data-centre routes start at their centre's rate; main and site routes pass no centre and keep
  // BodyShape's default.
  if (centre) shape.rate = centre->rate;
  // Ranges are answered by CBody; cpp-httplib 0.11 must not apply them a second time (its own
  // range code announces lengths beyond the end of a body). The request object is the server's
  // own non-const one; only this handler sees it.
  shape.range = req.get_header_value("Range");
  const_cast<httplib::Request&>(req).ranges.clear();
  std::string note;
  // Logged once the reply's status is known and before its first byte goes out, so a test that
  // has the reply finds the request in the log.
  struct LogOnReturn {
    CDemoSchool* school;
    const std::string& name;
    const httplib::Request& req;
    httplib::Response& res;
    std::string& note;
    // A status of -1 means no handler set one, and cpp-httplib then sends 200, so 200 is logged.
    ~LogOnReturn() { school->LogRequest(name, req, res.status == -1 ? 200 : res.status, note); }
  } log_on_return{this, name, req, res, note};
  // Looked up by server name and raw target; a matching fault either answers here (Status, Refuse)
  // or only changes the shape the normal handler then uses.
  if (auto fault = state_.faults.Take(name, req.target)) {
    note = std::string("fault ") + CFaultTable::ModeName(fault->mode) + " #" + std::to_string(fault->id);
    if (fault->delay_ms > 0) SleepUnlessStopping(fault->delay_ms, state_.stopping);
    switch (fault->mode) {
      case FaultMode::Status:
        res.status = fault->status;
        // HTTP 204 and 304 replies carry no body, so none is set for them.
        if (fault->status != 204 && fault->status != 304) {
          res.set_content("demo fault " + std::to_string(fault->status) + "\n", "text/plain");
        }
        return;
      case FaultMode::Refuse: {
        // Refuse keeps the default 200 status and reports failure in JSON, unlike Status.
        Json::Value reply(Json::objectValue);
        reply["success"] = false;
        reply["message"] = "refused by a demo fault switch";
        res.set_content(ToJson(reply), "application/json;charset=UTF-8");
        return;
      }
      case FaultMode::Cut: shape.cut_after = fault->cut_bytes; break;
      case FaultMode::Chunked: shape.framing = BodyShape::Framing::Chunked; break;
      case FaultMode::NoLength: shape.framing = BodyShape::Framing::UntilClose; break;
      case FaultMode::Rate: shape.rate = fault->rate; break;
      // Slow has nothing left to do beyond the delay applied above.
      case FaultMode::Slow: break;
    }
  }
  handler(req, res, shape);
  // Example: a handler answering 404 to "Range: bytes=0-99" sends its whole 404 body without range
  // handling.
  if (res.status != -1 && res.status != 200) shape.range.clear();  // ranges of a successful reply only
  // Any non-default framing, a rate, a cut point or a kept Range means CBody must write the body
  // instead of cpp-httplib.
  bool shaped =
      shape.framing != BodyShape::Framing::Length || shape.rate > 0 || shape.cut_after >= 0 || !shape.range.empty();
  // Only a body held as text is rewrapped; an empty body is left as the handler made it.
  if (shaped && !res.body.empty()) {
    // A reply built as one text goes out the same shaped way as a media file.
    std::string type = res.get_header_value("Content-Type");
    // The type is taken off the reply and passed to Install together with the body.
    res.headers.erase("Content-Type");
    CBody::Install(res, CBody::FromText(std::move(res.body)), type, shape, state_.stopping);
  }
}

void CDemoSchool::LogRequest(const std::string& name, const httplib::Request& req, int status,
                             const std::string& note) {
  // Set before the "/_demo/" return, so the server logger skips those requests too.
  request_logged = true;
  if (req.path.rfind("/_demo/", 0) == 0) return;
  RequestRecord record;
  record.server = name;
  record.method = req.method;
  record.target = EscapeNonAscii(req.target);
  // Kept apart because the escaped target cannot tell raw bytes from "%XX" the client sent itself.
  for (char c : req.target) record.raw_non_ascii |= static_cast<unsigned char>(c) >= 0x80;
  record.host = EscapeNonAscii(req.get_header_value("Host"));
  record.cookie = EscapeNonAscii(AllHeaderValues(req, "Cookie"));
  record.user_agent = EscapeNonAscii(req.get_header_value("User-Agent"));
  record.referer = EscapeNonAscii(req.get_header_value("Referer"));
  record.range = EscapeNonAscii(req.get_header_value("Range"));
  record.status = status;
  record.note = note;
  state_.requests.Add(std::move(record));
}

bool CDemoSchool::Bind(httplib::Server& server, int port, int* bound, const std::string& what, std::string* error) {
  // Port 0 takes any free port; either way *bound holds the bound port or -1, and the message
  // names the port asked for.
  if (port == 0) {
    *bound = server.bind_to_any_port("127.0.0.1");
  } else {
    *bound = server.bind_to_port("127.0.0.1", port) ? port : -1;
  }
  if (*bound <= 0) {
    *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + " for " + what + " (in use?)";
    return false;
  }
  return true;
}

bool CDemoSchool::Start(std::string* error) {
  // The data folder must exist before anything is served.
  if (!CreateFolders(options_.data_folder)) {
    *error = "cannot create the data folder " + options_.data_folder;
    return false;
  }
  auto missing = media_.MissingFiles();
  // Missing media is only reported; the demo still starts.
  if (!missing.empty()) {
    std::fprintf(stderr,
                 "orin-demo-school: %zu sample media files are missing from %s (first: %s); "
                 "run demo/school/make_media.sh\n",
                 missing.size(), options_.media_folder.c_str(), missing.front().c_str());
  }

  main_ = MakeServer("main", kMainWorkers);
  // The bound ports go into state_, so ReadyLine shows the actual port when 0 was asked.
  if (!Bind(*main_, options_.http_port, &state_.http_port, "the web host", error)) return false;
  site_ = MakeServer("site", kSiteWorkers);
  if (!Bind(*site_, options_.site_port, &state_.site_port, "the web site", error)) return false;
  if (!state_.version_server.Bind(options_.udp_port, error)) return false;
  {
    // StartCentre requires centres_lock_ to be held.
    std::lock_guard<std::mutex> guard(centres_lock_);
    for (size_t i = 0; i < options_.dc_ports.size(); ++i) {
      auto centre = std::make_unique<DataCentre>();
      // kCentres[i] stays in range because Parse accepts at most kMaxCentres ports.
      centre->code = kCentres[i].code;
      centre->name = kCentres[i].name;
      centre->default_rate = kCentres[i].rate;
      centre->rate = kCentres[i].rate;
      centre->port = options_.dc_ports[i];
      state_.centres.push_back(std::move(centre));
      // The slot is added before StartCentre, which finds centre_servers_ by the centre's index in
      // state_.centres.
      centre_servers_.emplace_back();
      if (!StartCentre(*state_.centres.back(), error)) return false;
    }
  }

  // Switch routes bypass Handle, so no fault or shaping applies; callers that are not loopback get
  // 403.
  AddRoute plain = [this](const std::string& pattern, RouteHandler handler) {
    main_->Get(pattern, [handler](const httplib::Request& req, httplib::Response& res) {
      if (!IsLoopback(req.remote_addr)) {
        res.status = 403;
        return;
      }
      handler(req, res, BodyShape());
    });
  };
  switches_.Register(plain);
  AddRoute routed = Router(*main_, "main", nullptr);
  api_.Register(routed);
  pages_.Register(routed);
  media_.Register(routed);
  // A catch-all added last; cpp-httplib tries Get patterns in registration order, so the specific
  // routes come first.
  routed(".*", [](const httplib::Request&, httplib::Response& res, const BodyShape&) {
    res.status = 404;
    res.set_content("没有这个页面 Not found\n", "text/plain; charset=utf-8");
  });

  // The web site of the client's site tabs: an origin of its own, so none of its pages is an
  // account reply of the sign-in host.
  AddRoute site = Router(*site_, "site", nullptr);
  pages_.RegisterSite(site);
  site(".*", [](const httplib::Request&, httplib::Response& res, const BodyShape&) {
    res.status = 404;
    res.set_content("没有这个页面 Not found\n", "text/plain; charset=utf-8");
  });

  // Threads start after every route is registered, because listen_after_bind begins accepting at
  // once.
  main_thread_ = std::thread([this] { main_->listen_after_bind(); });
  site_thread_ = std::thread([this] { site_->listen_after_bind(); });
  state_.version_server.Start();
  return true;
}

bool CDemoSchool::StartCentre(DataCentre& centre, std::string* error) {
  size_t index = 0;
  while (state_.centres[index].get() != &centre) ++index;
  CentreServer& slot = centre_servers_[index];
  slot.server = MakeServer(centre.code, kCentreWorkers);
  int bound = 0;
  if (!Bind(*slot.server, centre.port, &bound, "data centre " + centre.code, error)) {
    // A failed bind leaves the slot empty and centre.up unchanged, so the switch can try again.
    slot.server.reset();
    return false;
  }
  // With port 0 the first start stores the port it got, so a later restart reuses that same port.
  centre.port = bound;
  AddRoute routed = Router(*slot.server, centre.code, &centre);
  media_.Register(routed);
  routed(".*", [](const httplib::Request&, httplib::Response& res, const BodyShape&) {
    res.status = 404;
    res.set_content("data centre: only /media/… is served here\n", "text/plain; charset=utf-8");
  });
  httplib::Server* server = slot.server.get();
  slot.thread = std::thread([server] { server->listen_after_bind(); });
  centre.up = true;
  return true;
}

void CDemoSchool::StopCentre(DataCentre& centre) {
  size_t index = 0;
  while (state_.centres[index].get() != &centre) ++index;
  CentreServer& slot = centre_servers_[index];
  // stop makes listen_after_bind return and join waits for it; reset comes after the join, so the
  // thread never uses a freed server.
  if (slot.server) slot.server->stop();
  if (slot.thread.joinable()) slot.thread.join();
  slot.server.reset();
  centre.up = false;
}

bool CDemoSchool::SwitchCentre(DataCentre& centre, bool up, std::string* error) {
  std::lock_guard<std::mutex> guard(centres_lock_);
  // After Stop, or when the centre is already in the requested state, nothing changes and success
  // is reported.
  if (stopped_ || up == centre.up) return true;
  if (!up) {
    StopCentre(centre);
    return true;
  }
  return StartCentre(centre, error);
}

std::string CDemoSchool::ReadyLine() const {
  std::string line = "demo school listening http=" + std::to_string(state_.http_port) +
                     " udp=" + std::to_string(state_.version_server.Port()) + " dc=";
  for (size_t i = 0; i < state_.centres.size(); ++i) {
    // Example: centres on 8361, 8362 and 8363 give "dc=8361,8362,8363".
    line += (i ? "," : "") + std::to_string(state_.centres[i]->port);
  }
  return line + " site=" + std::to_string(state_.site_port);
}

void CDemoSchool::Stop() {
  // Set first, so fault delays and long replies end early and the joins below do not wait on them.
  state_.stopping = true;
  if (main_) main_->stop();
  if (main_thread_.joinable()) main_thread_.join();
  if (site_) site_->stop();
  if (site_thread_.joinable()) site_thread_.join();
  {
    std::lock_guard<std::mutex> guard(centres_lock_);
    // Set under the lock, so a centre switch arriving afterwards cannot restart a centre.
    stopped_ = true;
    for (auto& centre : state_.centres) StopCentre(*centre);
  }
  state_.version_server.Stop();
}

}  // namespace orin::demo
