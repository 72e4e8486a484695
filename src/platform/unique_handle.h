#pragma once
// unique_ptr for C library handles: `UniqueHandle<CURL, curl_easy_cleanup>` releases the handle
// with that function when it goes out of scope, and never a null one.
#include <memory>

namespace orin {

template <auto Release>
struct ReleaseWith {
  template <class T>
  void operator()(T* handle) const {
    Release(handle);
  }
};

template <class T, auto Release>
using UniqueHandle = std::unique_ptr<T, ReleaseWith<Release>>;

}  // namespace orin
