#pragma once
// The process's one object of a kind (the application context, the course database, the download
// engine), as made by whoever owns it: the application's services at start-up, a test's own
// objects in a test. Owning code keeps a CProcessService<T> beside the object for as long as the
// object lives; code deep in a module reaches it through the module's accessor (GetContext(), …),
// which reads Current().
//
// Scopes nest: the object installed before comes back when the later scope ends, so scopes must
// end in the reverse order of their start (members and locals do).
#include <atomic>

namespace orin {

template <class T>
class CProcessService {
 public:
  // Owner thread, before other threads use the object.
  explicit CProcessService(T& service) : previous_(current_.exchange(&service, std::memory_order_acq_rel)) {}
  // Owner thread, after every other thread stopped using the object.
  ~CProcessService() { current_.store(previous_, std::memory_order_release); }
  CProcessService(const CProcessService&) = delete;
  CProcessService& operator=(const CProcessService&) = delete;

  // Any thread. The installed object; nullptr while none is installed.
  static T* Current() { return current_.load(std::memory_order_acquire); }

 private:
  inline static std::atomic<T*> current_{nullptr};
  T* previous_;
};

// Logs "Error : <what> used while no owner has made it" and ends the process: reaching a service
// that nobody owns is a wiring fault, and making a second one on the spot would split the state.
[[noreturn]] void MissingProcessService(const char* what);

}  // namespace orin
