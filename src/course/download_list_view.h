#pragma once
// The download list ("downloadlist") as download management and playback launch use it. The
// download page implements it; while the page does not exist the main window has none (nullptr)
// and every step that would touch it is skipped. Tests fake it.
#include <cstdint>

#include "storage/course_file_item.h"

namespace orin {

// One row's shown state.
struct DownloadRowState {
  int courseId = 0;
  int fileId = 0;
  int state = 0;            // download state 0-5
  int64_t totalLength = 0;  // bytes
  int percent = 0;
  int64_t speed = 0;  // bytes per second
};

class IDownloadListView {
 public:
  virtual ~IDownloadListView() = default;

  // All UI thread.
  // Find element: the list holds an element for (course id, file id); file id 0 names the
  // course's own element.
  virtual bool HasElement(int courseId, int fileId) const = 0;
  // Insert element after: a new file element for `item` right after the course's element, with
  // the course element's expanded flag. False when the element could not be made.
  virtual bool InsertElementAfter(int courseId, const CourseFileItem& item) = 0;
  // Update row: state, length, percent and speed of a file's element (nothing when it has none).
  virtual void UpdateRow(const DownloadRowState& row) = 0;
  // Remove element: the file's element, or with file id 0 the course's element.
  virtual void RemoveElement(int courseId, int fileId) = 0;
  // The list holds no element; ShowEmptyPage then selects the "nothing downloaded" page (item 1
  // of "downloadPage").
  virtual bool IsEmpty() const = 0;
  virtual void ShowEmptyPage() = 0;
  // Set playing: marks the file's element as the one playing (and no other); (-1, -1) when the
  // play window closed: no element is marked.
  virtual void SetPlaying(int courseId, int fileId) = 0;
};

}  // namespace orin
