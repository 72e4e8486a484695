#!/usr/bin/env bash
# Builds the core (no windows) with AddressSanitizer and UndefinedBehaviorSanitizer in a build
# folder of its own and runs the core's unit and integration tests there. A memory fault, a leak
# or undefined behaviour fails the test that meets it. CI runs it after scripts/test.sh, which has
# already installed what the build needs and made the demo media.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORIN_ASAN_BUILD_DIR:-$top/build-asan}

launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# -O1 with line tables only: the sanitizers name file and line, and the build takes less time.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -g1" "${launcher[@]}" \
  -DORIN_SANITIZE=address,undefined -DORIN_BUILD_GUI=OFF -DORIN_BUILD_BENCH=OFF
cmake --build "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
