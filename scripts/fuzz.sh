#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan+UBSan) in a build folder of its own and runs them
# one after another, one job each at low priority, so the machine stays usable.
#
#   scripts/fuzz.sh [seconds per target] [target ...]      (default: 600 seconds, every target)
#
# Each target's working corpus is build-fuzz/corpus/<name> (the committed seeds are read beside
# it), its output build-fuzz/logs/<name>.log, its findings build-fuzz/artifacts/<name>-crash-…
# The closing table names per target the seconds run, the executions and the findings; the script
# fails when any target found something. Install clang first: ORIN_FUZZ=1 scripts/setup.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORIN_FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=${1:-600}
shift || true

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$top"/tests/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name%_fuzz}")
  done
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DORIN_FUZZ=ON -DORIN_BUILD_BENCH=OFF \
  -DORIN_BUILD_GUI=OFF "${launcher[@]}" >/dev/null
binaries=()
for name in "${targets[@]}"; do binaries+=("${name}_fuzz"); done
cmake --build "$build" --target "${binaries[@]}"

mkdir -p "$build/logs" "$build/artifacts"
summary="$build/logs/summary.txt"
printf '%-16s %8s %14s %9s\n' target seconds executions findings >"$summary"
found=0
for name in "${targets[@]}"; do
  mkdir -p "$build/corpus/$name"
  log="$build/logs/$name.log"
  before=$(ls "$build/artifacts" | grep -c "^$name-" || true)
  start=$(date +%s)
  echo "fuzz: $name for $seconds s (log: $log)"
  # A finding ends the run early; the table and the exit code report it.
  (cd "$build" && nice -n 19 "./fuzz/${name}_fuzz" -max_total_time="$seconds" -max_len=8192 \
    -timeout=30 -print_final_stats=1 -artifact_prefix="artifacts/$name-" \
    "corpus/$name" "$top/tests/fuzz/seeds/$name") >"$log" 2>&1 || true
  elapsed=$(( $(date +%s) - start ))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  findings=$(( $(ls "$build/artifacts" | grep -c "^$name-" || true) - before ))
  [ "$findings" -gt 0 ] && found=1
  printf '%-16s %8s %14s %9s\n' "$name" "$elapsed" "${runs:-?}" "$findings" | tee -a "$summary"
done
echo
cat "$summary"
exit $found
