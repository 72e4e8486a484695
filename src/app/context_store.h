#pragma once
// What the application context asks of storage. The course database implements it; tests fake it.
#include <string>

#include "common/records.h"

namespace orin {

class IContextStore {
 public:
  virtual ~IContextStore() = default;
  // Fills the options of record.username (empty: the signed-in user), creating the defaults when
  // the user has none yet. True when the record was filled.
  virtual bool InitAppOptions(AppOptionsRecord& record) = 0;
  // Keeps one learning-progress report of `user` until it is uploaded.
  virtual bool SaveLearnProgress(const LearnProgressRecord& record, const std::string& user) = 0;
};

}  // namespace orin
