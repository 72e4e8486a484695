#pragma once
// The rows of the main window's download list, without a window: the texts of their columns
// (plays left, size, status with percent or speed, time left), the state a click on the operate
// button moves a file to, the button images and what a screen reader is told about a row.
// Tested without a display.
#include <cstdint>
#include <string>

#include "storage/course_file_item.h"

namespace orin {

// Any thread.
// Plays left: -1 "无限次" (unlimited), -100 "0" (no permission), otherwise the number.
std::string PlaysLeftText(int playsLeft);

// A length in bytes as the list shows it: whole kilobytes below 1000 as "%.1f kb", otherwise
// megabytes as "%.1f M" (3 MB reads "3.0 M", 900 KB "900.0 kb").
std::string LengthText(int64_t bytes);

// The size column: a document (file type 2) shows its pages ("%d 页"), any other file its length.
std::string SizeText(const CourseFileItem& item);

// A speed in bytes per second: "%.2f kb/s" below 1000 KB/s, else "%.2f M/S" (50 KB/s reads
// "50.00 kb/s", 2 MB/s "2.00 M/S").
std::string SpeedText(int64_t bytesPerSecond);

// The status column: downloading shows the speed, failed nothing, every other state the percent.
std::string StatusText(int state, int percent, int64_t bytesPerSecond);

// Seconds left for the part of `totalLength` not yet downloaded at `bytesPerSecond`; -1 when it
// cannot be told (no speed or no length).
int64_t SecondsLeft(int64_t totalLength, int percent, int64_t bytesPerSecond);
// "剩余 m:ss" (or "剩余 h:mm:ss" past an hour); empty for -1.
std::string TimeLeftText(int64_t seconds);

// The state a click on a file's operate button (or its name) asks for: none or failed start when
// a slot is free and wait otherwise, downloading or waiting pause, paused resumes like none;
// complete stays complete. `active` downloads run now, `allowed` may run at once.
int NextOperateState(int state, int active, int allowed);

// The state a click on a file's name asks for before the file plays: a complete file stays
// complete, any other starts (the play needs its bytes now).
int PlayClickState(int state);

// The operate button's image for a state (hot: the mouse is over it); empty in state 4 (no
// button) and for unknown states.
std::string OperateButtonImage(int state, bool hot);
std::string DeleteButtonImage(bool hot);

// The type icon of a file row: the Flash icon for Flash courseware (file type 0) and for lessons
// with a second video (slave file type 1 or 3, which cannot be downloaded), else by file type.
std::string DownloadFileIcon(const CourseFileItem& item);

// What a screen reader reads for a row: the course's name for a course row; for a file row its
// course, name, state and percent (and time left while it downloads).
std::string DownloadStateName(int state);
std::string CourseRowAccessibleName(const std::string& courseName);
std::string FileRowAccessibleName(const std::string& courseName, const CourseFileItem& item, int percent,
                                  int64_t bytesPerSecond);

}  // namespace orin
