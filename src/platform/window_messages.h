#pragma once
// Message numbers shared by every window. The program's own messages start at kFirstAppMessage;
// each window declares its numbers beside its own code.
#include <cstdint>

namespace orin {

constexpr uint32_t WM_CLOSE = 0x0010;  // asks a window to close the way its close button does
constexpr uint32_t WM_USER = 0x0400;   // 1024, the first number a program may give its own meaning
constexpr uint32_t kFirstAppMessage = WM_USER + 1000;  // 2024

// To the Flash window, from playback launch and download management.
constexpr uint32_t UM_FLASH_SET_MOVIE = kFirstAppMessage + 1;   // 2025, payload TextPayload: movie address
constexpr uint32_t UM_FLASH_MOUSE_OFF = kFirstAppMessage + 12;  // 2036, a message box opens over the movie
constexpr uint32_t UM_FLASH_MOUSE_ON = kFirstAppMessage + 13;   // 2037, the box closed
// To the play window, from playback launch.
constexpr uint32_t UM_PLAY_SWITCH_FILE = kFirstAppMessage + 15;  // 2039, switch the playing file

// To the main window, from the media server and download management.
constexpr uint32_t UM_DOWNLOAD_RECORD = kFirstAppMessage + 17;        // 2041, course id / file id: lost its slot
constexpr uint32_t UM_START_NEXT_DOWNLOAD = kFirstAppMessage + 20;    // 2044, a download slot may be free
constexpr uint32_t UM_REFRESH_DOWNLOAD_LIST = kFirstAppMessage + 33;  // 2057, page / 0

// Posted by the browser (request interception and sign-in capture) to the main window.
constexpr uint32_t UM_PLAY_FROM_WEB = kFirstAppMessage + 22;            // 2046, payload PlayRequest
constexpr uint32_t UM_OPEN_DOWNLOAD_SELECTION = kFirstAppMessage + 23;  // 2047, course id / snapshot id
constexpr uint32_t UM_SIGNED_IN = kFirstAppMessage + 32;                // 2056, after every sign-in reply

}  // namespace orin
