/*
 * Reports a service reached before any owner installed it, in the log and on stderr, then aborts.
 */
#include "common/process_service.h"

#include <cstdio>
#include <cstdlib>

#include "common/log.h"

namespace orin {

void MissingProcessService(const char* what) {
  Log("Error : %s used while no owner has made it", what);
  std::fprintf(stderr, "OrinPlayer: %s used while no owner has made it\n", what);
  std::abort();
}

}  // namespace orin
