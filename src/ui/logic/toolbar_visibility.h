#pragma once
// Which buttons of the main window's toolbar are visible: the whole toolbar is shown or hidden
// with the sign-in state, the sign-in and account buttons swap, and the home-page button stays
// only for users of the free offering. Window-free, tested without a display.
namespace orin {

struct ToolbarVisibility {
  bool loginBtn = false;
  bool logoutBtn = false;
  bool backBtn = false;
  bool forwardBtn = false;
  bool centerBtn = false;
  bool downloadBtn = false;
  bool homepageBtn = false;
};

// Any thread. `freeMode` is the user's school type (set when the user has no school-type row).
ToolbarVisibility ToolbarVisibilityFor(bool shown, bool signedIn, bool freeMode);

}  // namespace orin
