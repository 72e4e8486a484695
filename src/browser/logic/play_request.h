#pragma once
// The course file a play link of the school's pages asks for; carried by UM_PLAY_FROM_WEB and
// owned by the message (the receiver frees it by destroying the message).
#include <string_view>

#include "platform/message_bus.h"

namespace orin {

struct PlayRequest : Payload {
  PlayRequest() = default;
  PlayRequest(int courseId, int fileId, bool snapshotCourse)
      : id(courseId), currentFileId(fileId), snapshot(snapshotCourse) {}

  int id = 0;             // course id, snapshot id or sub-course id
  int currentFileId = 0;  // 0: the first file of the course
  bool snapshot = false;  // `id` is a snapshot id

  // Any thread. Reads a play link ("/viewer.do?…" or
  // "/mineOptionalCourse.do?action=viewCourseContent&…"): subId, else snapshotInfoId, else
  // courseId, and the file after "currentPlaying". Missing numbers read 0.
  static PlayRequest FromAddress(std::string_view address);

  bool operator==(const PlayRequest& other) const {
    return id == other.id && currentFileId == other.currentFileId && snapshot == other.snapshot;
  }
};

}  // namespace orin
