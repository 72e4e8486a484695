#pragma once
// One node of a course tree: the course itself, a chapter or section, or a lesson (one playable
// course file). A node owns its children; destroying it destroys the whole subtree.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/records.h"

namespace orin {

// CourseFileItem::itemtype: what a node of a course's tree is.
constexpr int kCourseItem = 1;
constexpr int kChapterItem = 2;
constexpr int kSectionItem = 3;
constexpr int kLessonItem = 4;

// CourseFileItem::filetype, and the file type of a media request ("fileType=") and of an engine
// task, which also fetch a three-screen lesson's XML.
constexpr int kFlashFile = 0;
constexpr int kVideoFile = 1;
constexpr int kDocumentFile = 2;
constexpr int kHighVideoFile = 3;
constexpr int kLessonXmlFile = 5;

// CourseFileItem::slavefiletype: the second file of a three-screen lesson (0: none).
constexpr int kSecondVideoSlave = 1;
constexpr int kDocumentSlave = 2;

inline bool IsVideoFile(int fileType) { return fileType == kVideoFile || fileType == kHighVideoFile; }

struct CourseFileItem;
using CourseFileItems = std::vector<std::unique_ptr<CourseFileItem>>;

struct CourseFileItem {
  int courseid = 0;
  int fileid = 0;         // the lesson's file id; 0 for the course node
  int slavefileid = 0;    // second file of a three-screen lesson; 0 if none
  int playtimeleft = -1;  // plays left; -100: the user has no permission
  std::string filename;   // title (UTF-8)
  int filetype = 0;       // kFlashFile, kVideoFile, kDocumentFile or kHighVideoFile
  int slavefiletype = 0;  // kSecondVideoSlave or kDocumentSlave; 0 none
  int dstate = 0;         // DownloadState of the user's download row; kDownloadNone without one
  unsigned progress = 0;  // download progress in percent
  int64_t filelen = 0;    // file length in bytes (2 GiB and more fit)
  int docpages = 0;       // play length or page count
  std::string webtype;    // "oc" ordinary course, "sc" snapshot course
  int itemtype = 0;       // kCourseItem, kChapterItem, kSectionItem or kLessonItem
  bool hasChildren = false;
  int parentid = 0;          // 0 for top-level items
  CourseFileItems children;  // in reply (or storage) order
  std::string filepath;      // local file of a downloaded lesson
  bool hasPermission = false;
  int convertState = 0;  // 1 todo, 2 doing, 3 done, 4 other; 0 not given

  // Appends `child` and sets the has-children flag; returns the stored child.
  CourseFileItem& AddChild(std::unique_ptr<CourseFileItem> child);
  // A deep copy of this node and its subtree.
  std::unique_ptr<CourseFileItem> Clone() const;
};

// Flash courseware and double videos (slave file type 1, or 3 as the service also sends) are
// neither played nor downloaded here.
inline bool IsFlashOrDoubleVideo(const CourseFileItem& item) {
  return item.filetype == kFlashFile || item.slavefiletype == kSecondVideoSlave || item.slavefiletype == 3;
}

}  // namespace orin
