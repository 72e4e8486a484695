#pragma once
// Message numbers shared by every window. The program's own messages start at kFirstAppMessage;
// each window declares its numbers beside its own code.
#include <cstdint>

namespace orin {

constexpr uint32_t WM_CLOSE = 0x0010;  // asks a window to close the way its close button does
constexpr uint32_t WM_USER = 0x0400;   // 1024, the first number a program may give its own meaning
constexpr uint32_t kFirstAppMessage = WM_USER + 1000;  // 2024

// Posted by the browser (request interception and sign-in capture) to the main window.
constexpr uint32_t UM_PLAY_FROM_WEB = kFirstAppMessage + 22;            // 2046, payload PlayRequest
constexpr uint32_t UM_OPEN_DOWNLOAD_SELECTION = kFirstAppMessage + 23;  // 2047, course id / snapshot id
constexpr uint32_t UM_SIGNED_IN = kFirstAppMessage + 32;                // 2056, after every sign-in reply

}  // namespace orin
