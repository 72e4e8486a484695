#pragma once
// The player window: shows the course media in our player pages, which the media server serves
// from the program's "Flash" folder. Playback hands it movie addresses (UM_FLASH_SET_MOVIE);
// it loads the matching page, forwards space and the arrow keys to the page's functions, swallows
// Enter and Esc, and can refuse the mouse while playback asks it to. Lives inside the play window.
#include <functional>
#include <string>

#include "course/playback_windows.h"
#include "ui/window_impl_base.h"

namespace orin {

class CWebPlayerUI;

class CFlashWnd : public WindowImplBase {
  Q_OBJECT

 public:
  // The media server's port; -1 while none runs.
  using PortSource = std::function<int()>;

  // `parent`: the play window the focus notices go to.
  CFlashWnd(WindowHandle parent, PortSource mediaPort);

  std::string GetWindowClassName() const override { return kFlashWndClass; }
  std::string GetSkinFolder() const override { return "Skin"; }
  std::string GetSkinFile() const override { return "FlashWnd.ui"; }

  // UI thread.
  // Loads the page of `movie` ("…Flash/X.swf?query"). Nothing for an empty address. A missing
  // page posts UM_FLASH_MISSING to the main window; false then and on any other failure (logged).
  bool SetMovie(const std::string& movie);
  // What UM_FLASH_SET_MOVIE does: the blank page first, then `movie`; logs the address.
  void SetMovieFromPlayback(const std::string& movie);
  const std::string& CurrentMovie() const { return currentMovie_; }
  // The language of the pages' texts ("zh", "en"), given to every page whose movie names none;
  // empty: the page chooses.
  void SetPageLanguage(std::string language) { pageLanguage_ = std::move(language); }
  bool MouseAllowed() const { return mouseAllowed_; }
  CWebPlayerUI* Player() const;
  // A key that went down (virtual-key code): true when the window took it.
  bool OnKeyDown(int virtualKey);

 protected:
  void InitWindow() override;
  QWidget* CreateControl(const std::string& className) override;
  intptr_t HandleCustomMessage(Message& message, bool& handled) override;
  void OnFinalMessage() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool LoadPage(const std::string& movie, bool reportMissing);
  void CallPlayerFunction(int virtualKey);
  int MediaPort() const { return mediaPort_ ? mediaPort_() : -1; }

  WindowHandle parent_;
  PortSource mediaPort_;
  std::string currentMovie_;
  std::string pageLanguage_;
  bool mouseAllowed_ = true;
};

// The virtual-key code of a Qt key, 0 for keys the windows do not filter.
int VirtualKeyOf(int qtKey);

}  // namespace orin
