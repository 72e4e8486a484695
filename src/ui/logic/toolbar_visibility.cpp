/*
 * Decides which toolbar buttons show: all are hidden when the toolbar is hidden; otherwise sign-in
 * or account depends on the sign-in state, and the home-page button shows to signed-out users and
 * to free-mode users.
 */
#include "ui/logic/toolbar_visibility.h"

namespace orin {

ToolbarVisibility ToolbarVisibilityFor(bool shown, bool signedIn, bool freeMode) {
  ToolbarVisibility visible;
  visible.loginBtn = shown && !signedIn;
  visible.logoutBtn = shown && signedIn;
  visible.backBtn = shown;
  visible.forwardBtn = shown;
  visible.centerBtn = shown;
  visible.downloadBtn = shown;
  // A signed-in school user loses the home-page button; a signed-out visitor always keeps it.
  visible.homepageBtn = shown && (!signedIn || freeMode);
  return visible;
}

}  // namespace orin
