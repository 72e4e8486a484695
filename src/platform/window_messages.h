#pragma once
// Message numbers shared by every window. The program's own messages start at kFirstAppMessage;
// each window declares its numbers beside its own code.
#include <cstdint>

namespace orin {

constexpr uint32_t WM_CLOSE = 0x0010;  // asks a window to close the way its close button does
constexpr uint32_t WM_KEYDOWN = 0x0100;  // a key went down; wParam is its virtual-key code (VK_…)
constexpr uint32_t WM_USER = 0x0400;   // 1024, the first number a program may give its own meaning
constexpr uint32_t kFirstAppMessage = WM_USER + 1000;  // 2024

// Posted by the browser (request interception and sign-in capture) to the main window.
constexpr uint32_t UM_PLAY_FROM_WEB = kFirstAppMessage + 22;            // 2046, payload PlayRequest
constexpr uint32_t UM_OPEN_DOWNLOAD_SELECTION = kFirstAppMessage + 23;  // 2047, course id / snapshot id
constexpr uint32_t UM_SIGNED_IN = kFirstAppMessage + 32;                // 2056, after every sign-in reply

// Flash and play windows. The Flash window's movie address travels as a TextPayload.
constexpr uint32_t UM_FLASH_SET_MOVIE = kFirstAppMessage + 1;     // 2025, to the Flash window, payload TextPayload
constexpr uint32_t UM_PLAY_ITEM = kFirstAppMessage + 2;           // 2026, to the main window, payload CoursePlayPayload
constexpr uint32_t UM_PLAY_CLOSED = kFirstAppMessage + 3;         // 2027, to the main window
constexpr uint32_t UM_FLASH_FOCUSED = kFirstAppMessage + 4;       // 2028, Flash window to its play window
constexpr uint32_t UM_FLASH_MOUSE_OFF = kFirstAppMessage + 12;    // 2036, to the Flash window
constexpr uint32_t UM_FLASH_MOUSE_ON = kFirstAppMessage + 13;     // 2037, to the Flash window
constexpr uint32_t UM_FLASH_MISSING = kFirstAppMessage + 14;      // 2038, to the main window: 1 / show the hint
constexpr uint32_t UM_PLAY_SWITCH_FILE = kFirstAppMessage + 15;   // 2039, to the play window, payload CoursePlayPayload
constexpr uint32_t UM_FOLD_COURSE_LIST = kFirstAppMessage + 30;   // 2054, folder window to play window: 1 fold, 0 unfold

// Virtual-key codes of the keys the play and Flash windows filter.
constexpr int VK_RETURN = 13;
constexpr int VK_ESCAPE = 27;
constexpr int VK_SPACE = 32;
constexpr int VK_LEFT = 37;
constexpr int VK_RIGHT = 39;

}  // namespace orin
