#!/usr/bin/env bash
# Takes the README's screenshot of the signed-in main window: builds, starts the demo school on
# free ports, signs a demo school's learner in through the remembered-account start (a first run
# creates the course database, the account is then stored with remember-me), and photographs the
# window under Xvfb into docs/main-window.png.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORIN_BUILD_DIR:-$top/build}
out=${1:-$top/docs/main-window.png}
# The window's size with its shadow, so the picture holds the window alone.
screen=1112x732

if [ -z "${ORIN_SCREENSHOT_INNER:-}" ]; then
  "$top/scripts/setup.sh"
  "$top/demo/school/make_media.sh"
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target orin-demo-school OrinPlayer orin_skin orin_language
  ORIN_SCREENSHOT_INNER=1 ORIN_BUILD_DIR="$build" exec xvfb-run -a -s "-screen 0 ${screen}x24" "$0" "$out"
fi

work=$(mktemp -d)
school=
client=
cleanup() {
  [ -n "$client" ] && kill -TERM "$client" 2>/dev/null && wait "$client" 2>/dev/null || true
  [ -n "$school" ] && kill -TERM "$school" 2>/dev/null && wait "$school" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$build/bin/orin-demo-school" --http-port 0 --site-port 0 --udp-port 0 --dc-ports 0,0,0 --data "$work/school" >"$work/ready" &
school=$!
for _ in $(seq 200); do grep -q '^demo school listening' "$work/ready" && break; sleep 0.1; done
http=$(sed -n 's/^demo school listening http=\([0-9]*\).*/\1/p' "$work/ready")
site=$(sed -n 's/.* site=\([0-9]*\).*/\1/p' "$work/ready")
[ -n "$http" ] || { echo "screenshot: the demo school did not start" >&2; exit 1; }

mkdir -p "$work/program" "$work/data"
for asset in Skin Language Flash Res; do
  if [ -e "$build/bin/$asset" ]; then ln -s "$build/bin/$asset" "$work/program/$asset"; fi
done
printf '[gateway]\nlogonServer=127.0.0.1\nlogonPort=%s\ndownhost=127.0.0.1\ndownport=%s\n[QLControl]\nrunmode=QLInnerTest\n[site]\nhost=127.0.0.1\nport=%s\n' \
  "$http" "$http" "$site" >"$work/program/OrinPlayer.ini"
export ORINPLAYER_PROGRAM_DIR="$work/program" ORINPLAYER_DATA_DIR="$work/data"

wait_for() {  # condition, seconds
  for _ in $(seq $(($2 * 10))); do eval "$1" && return 0; sleep 0.1; done
  return 1
}
stop_client() {
  kill -TERM "$client"
  wait "$client" || true
  client=
}

# First run: the client creates its course database.
"$build/bin/OrinPlayer" >"$work/client1.log" 2>&1 &
client=$!
wait_for '[ -s "$work/data/DB/orinplayer_v21.db" ]' 60 || { echo "screenshot: no database" >&2; exit 1; }
sleep 2
stop_client

# A school's learner who chose remember-me, with the school type an earlier sign-in stored: the
# next start signs in by itself and opens the school's course centre.
python3 - "$work/data/DB/orinplayer_v21.db" "http://localhost:$http/" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("delete from users where username='wangwu'")
db.execute("insert into users(username, rememberme, password) values('wangwu', 1, 'wangwu123')")
db.execute("delete from schooltype where username='wangwu'")
db.execute("insert into schooltype(username, isFree, orgID, orgName, url) values('wangwu', 0, 77, ?, ?)",
           ("明德学校 Mingde Academy", sys.argv[2]))
db.commit()
PY

"$build/bin/OrinPlayer" >"$work/client2.log" 2>&1 &
client=$!
signed_in() { curl -s "http://127.0.0.1:$http/_demo/requests" | grep -q 'toCourse?QLUSS='; }
wait_for signed_in 60 || { echo "screenshot: the learner was not signed in" >&2; exit 1; }
sleep 4  # the course centre renders
mkdir -p "$(dirname "$out")"
ffmpeg -loglevel error -y -f x11grab -video_size "$screen" -i "$DISPLAY" -frames:v 1 "$out"
stop_client
echo "screenshot: $out"
