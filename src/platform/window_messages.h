#pragma once
// Every private window message number of the program, grouped by the window that receives it.
// A new message goes here, into its receiver's group and that group's list below, so the
// compile-time check sees it. The numbers are fixed (other processes and player movies rely on
// some of them); the program's own messages start at kFirstAppMessage.
//
// Numbers are unique per receiving window, not across the program: 2050 means "a course was
// added" to the main window and "the tick state of the list changed" to the download selection
// window. A window only ever dispatches on its own group's numbers, so the check runs per group.
#include <algorithm>
#include <array>
#include <cstdint>

namespace orin {

constexpr uint32_t WM_CLOSE = 0x0010;                  // asks a window to close the way its close button does
constexpr uint32_t WM_KEYDOWN = 0x0100;                // a key went down; wParam is its virtual-key code (VK_…)
constexpr uint32_t WM_USER = 0x0400;                   // 1024, the first number a program may give its own meaning
constexpr uint32_t kFirstAppMessage = WM_USER + 1000;  // 2024

// ---- main window "__op3MainWnd__" ----
// Account menu: wParam 1 settings, 3 sign out; lParam 0.
constexpr uint32_t UM_MENU_COMMAND = 2024;
// Course list of the play window: wParam list element, lParam course record.
constexpr uint32_t UM_PLAY_ITEM = 2026;
// Play window closed: 0 / 0.
constexpr uint32_t UM_PLAY_CLOSED = 2027;
// The notify message of the media server's and the downloads' fetch tasks: wParam a system
// error code, or 0 with a status record.
constexpr uint32_t UM_DOWNLOAD_ERROR = 2029;
// Posted just before a media connection is closed: wParam 1 when it was closed by
// CloseAllClients(true) (the engine should stop its task), else 0 (release it); lParam the socket.
constexpr uint32_t UM_MEDIA_CONNECTION = 2032;
// A second instance handed over its command line: wParam 0, lParam its length.
constexpr uint32_t UM_NEW_INSTANCE = WM_USER + 1010;  // 2034
// The Flash player is missing: wParam 1, lParam non-zero to show the install hint.
constexpr uint32_t UM_FLASH_MISSING = 2038;
// A download was stopped to give its slot to a file that plays: wParam course id, lParam file id.
constexpr uint32_t UM_DOWNLOAD_RECORD = 2041;
// A download slot may have become free: 0 / 0.
constexpr uint32_t UM_START_NEXT_DOWNLOAD = 2044;
// Browser (request interception): payload PlayRequest.
constexpr uint32_t UM_PLAY_FROM_WEB = 2046;
// Browser and media server: wParam course id, lParam snapshot id.
constexpr uint32_t UM_OPEN_DOWNLOAD_SELECTION = 2047;
// Download selection: wParam -1 (storing failed), 0 (nothing added) or the number added.
constexpr uint32_t UM_ADD_RESULT = 2050;
// Download selection: wParam list element, lParam non-zero to force the start.
constexpr uint32_t UM_START_DOWNLOAD = 2055;
// After every sign-in reply: 0 / 0.
constexpr uint32_t UM_SIGNED_IN = 2056;
// wParam the page to show (below 1: the current one); lParam 0.
constexpr uint32_t UM_REFRESH_DOWNLOAD_LIST = 2057;
// Download-list refresher: wParam the total number of the user's downloaded courses; lParam 0.
constexpr uint32_t UM_DOWNLOAD_LIST_READY = 2059;

// clang-format off
constexpr std::array kMainWindowMessages = {
    UM_MENU_COMMAND,       UM_PLAY_ITEM,           UM_PLAY_CLOSED,    UM_DOWNLOAD_ERROR,
    UM_MEDIA_CONNECTION,   UM_NEW_INSTANCE,        UM_FLASH_MISSING,  UM_DOWNLOAD_RECORD,
    UM_START_NEXT_DOWNLOAD, UM_PLAY_FROM_WEB,      UM_OPEN_DOWNLOAD_SELECTION, UM_ADD_RESULT,
    UM_START_DOWNLOAD,     UM_SIGNED_IN,           UM_REFRESH_DOWNLOAD_LIST,   UM_DOWNLOAD_LIST_READY,
};
// clang-format on

// ---- Flash window "__OrinPlayerFlashWnd__" ----
// lParam an allocated text with the movie address, freed by the receiver.
constexpr uint32_t UM_FLASH_SET_MOVIE = 2025;
// Clear / set the flag that lets mouse clicks reach the movie (around message boxes): 0 / 0.
constexpr uint32_t UM_FLASH_BLOCK_MOUSE = 2036;
constexpr uint32_t UM_FLASH_ALLOW_MOUSE = 2037;

constexpr std::array kFlashWindowMessages = {UM_FLASH_SET_MOVIE, UM_FLASH_BLOCK_MOUSE, UM_FLASH_ALLOW_MOUSE};

// ---- play window "__OrinPlayerPlayWnd__" ----
// The Flash window gained the focus: brings the folder window to the top.
constexpr uint32_t UM_FLASH_FOCUSED = 2028;
// Playback launch: wParam the file item, lParam the course record.
constexpr uint32_t UM_SWITCH_PLAY_FILE = 2039;
// Folder window: wParam 1 folds the course list, 0 unfolds it.
constexpr uint32_t UM_FOLD_COURSE_LIST = 2054;

constexpr std::array kPlayWindowMessages = {UM_FLASH_FOCUSED, UM_SWITCH_PLAY_FILE, UM_FOLD_COURSE_LIST};

// ---- download selection window "__OrinPlayerDownloadListWnd__" ----
// The course list after a tick-box click: wParam 1 when no active row is unticked, else 0.
constexpr uint32_t UM_SELECTION_TICKED = 2050;
// Course-detail task: the detail could not be fetched or read. 0 / 0.
constexpr uint32_t UM_COURSE_INFO_FAILED = 2052;
// Course-detail task: the list is filled; the payload is a TextPayload with the course title.
constexpr uint32_t UM_COURSE_INFO_READY = 2053;

constexpr std::array kDownloadSelectionMessages = {UM_SELECTION_TICKED, UM_COURSE_INFO_FAILED, UM_COURSE_INFO_READY};

// ---- settings window "__OrinPlayerSetWnd__" ----
// Data-centre speed test. wParam 1: success, the payload is a TextPayload "name:code" of the
// fastest centre (lParam 0). wParam 0: failure, lParam one of IdcSpeedFailure.
constexpr uint32_t UM_IDC_SPEED_RESULT = 2049;

constexpr std::array kSettingsWindowMessages = {UM_IDC_SPEED_RESULT};

// ---- the updater's window (a program of its own) ----
// Download progress of the installer.
constexpr uint32_t UM_UPDATE_PROGRESS = WM_USER + 100;  // 1124

namespace window_messages_detail {

template <size_t N>
constexpr bool AllDistinct(std::array<uint32_t, N> numbers) {
  std::sort(numbers.begin(), numbers.end());
  return std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end();
}

template <size_t N>
constexpr bool AllOwn(const std::array<uint32_t, N>& numbers) {
  return std::all_of(numbers.begin(), numbers.end(), [](uint32_t n) { return n >= kFirstAppMessage; });
}

}  // namespace window_messages_detail

static_assert(window_messages_detail::AllDistinct(kMainWindowMessages), "two main window messages share a number");
static_assert(window_messages_detail::AllDistinct(kFlashWindowMessages), "two Flash window messages share a number");
static_assert(window_messages_detail::AllDistinct(kPlayWindowMessages), "two play window messages share a number");
static_assert(window_messages_detail::AllDistinct(kDownloadSelectionMessages),
              "two download selection messages share a number");
static_assert(window_messages_detail::AllDistinct(kSettingsWindowMessages), "two settings messages share a number");
static_assert(window_messages_detail::AllOwn(kMainWindowMessages) &&
                  window_messages_detail::AllOwn(kFlashWindowMessages) &&
                  window_messages_detail::AllOwn(kPlayWindowMessages) &&
                  window_messages_detail::AllOwn(kDownloadSelectionMessages) &&
                  window_messages_detail::AllOwn(kSettingsWindowMessages),
              "a window message below the program's own range");

// Virtual-key codes of the keys the play and Flash windows filter.
constexpr int VK_RETURN = 13;
constexpr int VK_ESCAPE = 27;
constexpr int VK_SPACE = 32;
constexpr int VK_LEFT = 37;
constexpr int VK_RIGHT = 39;

}  // namespace orin
