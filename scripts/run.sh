#!/usr/bin/env bash
# The README's run command: installs what is missing, builds, generates the sample media and
# starts the demo school on its fixed default ports, which the client's built-in hosts name.
# Ctrl-C stops it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORIN_BUILD_DIR:-$top/build}

"$top/scripts/setup.sh"
"$top/demo/school/make_media.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target orin-demo-school

data="$build/demo-school-data"
ready="$build/demo-school.ready"
rm -f "$ready"
"$build/bin/orin-demo-school" --data "$data" >"$ready" &
school=$!
stop_school() {
  kill -TERM "$school" 2>/dev/null || true
  wait "$school" 2>/dev/null || true
}
trap stop_school EXIT
trap 'exit 130' INT TERM

for _ in $(seq 100); do
  grep -q '^demo school listening' "$ready" 2>/dev/null && break
  kill -0 "$school" 2>/dev/null || { echo "run: the demo school did not start" >&2; exit 1; }
  sleep 0.1
done
cat "$ready"
port=$(sed -n 's/^demo school listening http=\([0-9]*\).*/\1/p' "$ready")
echo "Open http://127.0.0.1:$port/orinplayer/toLogin in a browser (demo accounts are listed there)."
echo "Data: $data. Ctrl-C stops the demo school."
wait "$school"
