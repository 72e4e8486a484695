#!/usr/bin/env bash
# Takes the README's screenshots of the real client under Xvfb: builds, starts the demo school on
# free ports, signs a demo school's learner in through the remembered-account start (a first run
# creates the course database, the account is then stored with remember-me) and photographs
#   main (default)  the signed-in main window              into docs/main-window.png
#   play            the play window playing a video, opened by clicking the video's play link on
#                   the school's course page in the client's browser (through Chromium's DevTools,
#                   scripts/page_eval.py)                  into docs/play-window.png
# Usage: screenshot.sh [main|play] [output file]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORIN_BUILD_DIR:-$top/build}
what=${1:-main}
case "$what" in
  # The window's size with its shadow, so the picture holds the window alone.
  main) out=${2:-$top/docs/main-window.png}; screen=1112x732 ;;
  # Room for the play window, which opens 60 pixels right of and below the main window.
  play) out=${2:-$top/docs/play-window.png}; screen=1280x800 ;;
  *) echo "usage: $0 [main|play] [output file]" >&2; exit 2 ;;
esac

if [ -z "${ORIN_SCREENSHOT_INNER:-}" ]; then
  "$top/scripts/setup.sh"
  "$top/demo/school/make_media.sh"
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target orin-demo-school OrinPlayer orin_skin orin_language orin_players
  ORIN_SCREENSHOT_INNER=1 ORIN_BUILD_DIR="$build" exec xvfb-run -a -s "-screen 0 ${screen}x24" "$0" "$what" "$out"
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

"$build/bin/orin-demo-school" --http-port 0 --site-port 0 --udp-port 0 --dc-ports 0,0,0 --data "$work/school" \
  --media "$top/demo/school/media" >"$work/ready" &
school=$!
for _ in $(seq 200); do grep -q '^demo school listening' "$work/ready" && break; sleep 0.1; done
http=$(sed -n 's/^demo school listening http=\([0-9]*\).*/\1/p' "$work/ready")
site=$(sed -n 's/.* site=\([0-9]*\).*/\1/p' "$work/ready")
[ -n "$http" ] || { echo "screenshot: the demo school did not start" >&2; exit 1; }

mkdir -p "$work/program" "$work/data"
for asset in Skin Language Flash Res; do
  if [ -e "$build/bin/$asset" ]; then ln -s "$build/bin/$asset" "$work/program/$asset"; fi
done
printf '[gateway]\nhost=127.0.0.1\nport=%s\nlogonServer=127.0.0.1\nlogonPort=%s\ndownhost=127.0.0.1\ndownport=%s\n[QLControl]\nrunmode=QLInnerTest\n[site]\nhost=127.0.0.1\nport=%s\n' \
  "$http" "$http" "$http" "$site" >"$work/program/OrinPlayer.ini"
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

devtools=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$devtools" "$build/bin/OrinPlayer" >"$work/client2.log" 2>&1 &
client=$!
signed_in() { curl -s "http://127.0.0.1:$http/_demo/requests" | grep -q 'toCourse?QLUSS='; }
wait_for signed_in 60 || { echo "screenshot: the learner was not signed in" >&2; exit 1; }
sleep 4  # the course centre renders
mkdir -p "$(dirname "$out")"
if [ "$what" = main ]; then
  ffmpeg -loglevel error -y -f x11grab -video_size "$screen" -i "$DISPLAY" -frames:v 1 "$out"
else
  page() { python3 "$top/scripts/page_eval.py" "$devtools" "$@"; }
  # The course page in the client's browser, then a click on the first lesson's play link.
  page ":$http/" "location.href = '/kecheng'" >/dev/null ||
    { echo "screenshot: no page of the school in the browser" >&2; exit 1; }
  link='a[href="/viewer.do?courseId=101&currentPlaying=11"]'
  course_page() { page '/kecheng' "!!document.querySelector('$link')" 2>/dev/null | grep -q true; }
  wait_for course_page 30 || { echo "screenshot: no course page" >&2; exit 1; }
  page '/kecheng' "document.querySelector('$link').click(); true" >/dev/null
  # The video plays in the play window's player page; the picture is taken a few seconds in.
  playing() { page 'QuillonVideoPlayer.html' 'window.orinPlayer.player.video.currentTime > 6' 2>/dev/null | grep -q true; }
  wait_for playing 60 || { echo "screenshot: the video does not play" >&2; tail -20 "$work/data/Log/log.txt" >&2; exit 1; }
  page 'QuillonVideoPlayer.html' 'orinPlayer.player._showControls(); true' >/dev/null
  sleep 0.5
  # The play window: the top-level window of the play window's size (its shadow around it).
  geometry=$(xwininfo -root -children | sed -n 's/.* \([0-9]*\)x\([0-9]*\)+\([0-9]*\)+\([0-9]*\) *+.*/\1 \2 \3 \4/p' |
    awk '$1 >= 1120 && $1 <= 1140 && $2 >= 680 && $2 <= 700 { print; exit }')
  [ -n "$geometry" ] || { echo "screenshot: no play window" >&2; xwininfo -root -children >&2; exit 1; }
  read -r width height x y <<<"$geometry"
  ffmpeg -loglevel error -y -f x11grab -video_size "${width}x${height}" -i "$DISPLAY+$x,$y" -frames:v 1 "$out"
fi
stop_client
echo "screenshot: $out"
