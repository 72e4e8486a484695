#pragma once
// One-time import of the previous release's database ("DB/orinplayer_v11.db"): its downloads
// and their course trees move into the course database, then the old file is deleted.
#include <string>

namespace orin {

class CCourseDB;

// UI thread, during the main window's initialisation. Imports from the data folder's old file
// into GetCourseDB().
void ImportLegacyDatabase();

// The same with an explicit old file and target (tests). Nothing happens when `legacyPath` does
// not exist; the old file is kept for a later start when it cannot be opened or when `target`
// has no open database.
void ImportLegacyDatabase(CCourseDB& target, const std::string& legacyPath);

}  // namespace orin
