#!/usr/bin/env bash
# Builds the core (no windows) with ThreadSanitizer in a build folder of its own and runs the
# tests of the threaded parts: the message bus and the worker-thread base, the context shared by
# threads, the media server (unit and against the demo school), the download engine, the course
# database under concurrent use, and the progress upload with the other worker tasks. Each
# program's report goes to build-tsan/reports/<program>.txt; the script fails when any program
# reports a race (or fails a test).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORIN_TSAN_BUILD_DIR:-$top/build-tsan}

# program and the tests of it that run threads
runs=(
  "unit_platform:MessageBus*"
  "unit_common:Thread*"
  "unit_app:ContextThreads*"
  "unit_mediaserver:*"
  "integration_mediaserver:*"
  "unit_course:FetchEngine*"
  "unit_storage:CourseDbTest.EightThreads*"
  "integration_service:*"
  "unit_net:HttpClientTest*:RefreshDownloadWnd*"
)

launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -g1" "${launcher[@]}" \
  -DORIN_SANITIZE=thread -DORIN_BUILD_GUI=OFF -DORIN_BUILD_BENCH=OFF
targets=()
for run in "${runs[@]}"; do targets+=("${run%%:*}"); done
cmake --build "$build" --target "${targets[@]}"

reports="$build/reports"
mkdir -p "$reports"
failed=()
for run in "${runs[@]}"; do
  program=${run%%:*}
  filter=${run#*:}
  report="$reports/$program.txt"
  echo "tsan: $program ($filter)"
  if ! TSAN_OPTIONS="second_deadlock_stack=1 halt_on_error=0 exitcode=66 ${TSAN_OPTIONS:-}" \
      "$build/tests/$program" --gtest_filter="$filter" >"$report" 2>&1; then
    failed+=("$program")
  fi
  races=$(grep -c "^WARNING: ThreadSanitizer" "$report" || true)
  echo "tsan: $program: $races report(s); $(grep -E '^\[  (PASSED|FAILED) ' "$report" | tr '\n' ' ')"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "tsan: reports or failures in ${failed[*]} (see $reports)"
  exit 1
fi
echo "tsan: clean"
