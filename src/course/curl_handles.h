#pragma once
// Owned libcurl handles.
#include <curl/curl.h>

#include "platform/unique_handle.h"

namespace orin {

using CurlEasy = UniqueHandle<CURL, curl_easy_cleanup>;
using CurlMulti = UniqueHandle<CURLM, curl_multi_cleanup>;

}  // namespace orin
