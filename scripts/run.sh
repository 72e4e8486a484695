#!/usr/bin/env bash
# The README's run command: installs what is missing, builds the client and the demo school,
# starts the demo school on loopback (on its default ports, the ones built into the client, when
# they are free; else on any free ports), writes the client's OrinPlayer.ini for those ports (the
# web host and sign-in host, the version server and the site tabs' web site) and starts the client
# against it. Closing the client (or Ctrl-C) stops the demo school.
#
# The INI goes into the build's bin folder beside the client, or into $ORINPLAYER_PROGRAM_DIR
# (which then gets links to the client's Skin, Language, Flash and Res folders). Arguments are passed
# to the client as its command line.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORIN_BUILD_DIR:-$top/build}

"$top/scripts/setup.sh"
"$top/demo/school/make_media.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target orin-demo-school OrinPlayer orin_skin orin_language

data="$build/demo-school-data"
ready="$build/demo-school.ready"
school=
stop_school() {
  [ -n "$school" ] || return 0
  kill -TERM "$school" 2>/dev/null || true
  wait "$school" 2>/dev/null || true
}
trap stop_school EXIT

# Starts the demo school with the given port arguments; true once it prints its ready line.
start_school() {
  rm -f "$ready"
  "$build/bin/orin-demo-school" "$@" --data "$data" >"$ready" &
  school=$!
  for _ in $(seq 200); do
    grep -q '^demo school listening' "$ready" 2>/dev/null && return 0
    kill -0 "$school" 2>/dev/null || { wait "$school" 2>/dev/null || true; school=; return 1; }
    sleep 0.1
  done
  stop_school
  school=
  return 1
}

# The default ports are the ones built into the client; when another program holds one of them,
# any free ports do, and the INI below names them (the site tabs' web site included).
if ! start_school; then
  echo "run: the demo school's default ports are taken; using free ports" >&2
  start_school --http-port 0 --site-port 0 --udp-port 0 --dc-ports 0,0,0 ||
    { echo "run: the demo school did not start" >&2; exit 1; }
fi
line=$(grep -m1 '^demo school listening' "$ready") || { echo "run: no ready line from the demo school" >&2; exit 1; }
http=$(sed -n 's/^demo school listening http=\([0-9]*\).*/\1/p' <<<"$line")
udp=$(sed -n 's/.* udp=\([0-9]*\).*/\1/p' <<<"$line")
site=$(sed -n 's/.* site=\([0-9]*\).*/\1/p' <<<"$line")
echo "$line"

program=${ORINPLAYER_PROGRAM_DIR:-$build/bin}
mkdir -p "$program"
program=$(cd "$program" && pwd)
if [ "$program" != "$build/bin" ]; then
  for asset in Skin Language Flash Res; do
    if [ -e "$build/bin/$asset" ] && [ ! -e "$program/$asset" ]; then ln -s "$build/bin/$asset" "$program/$asset"; fi
  done
fi
cat >"$program/OrinPlayer.ini" <<INI
[gateway]
host=127.0.0.1
port=$http
logonServer=127.0.0.1
logonPort=$http
downhost=127.0.0.1
downport=$http
[verServer]
ip=127.0.0.1
port=$udp
[site]
host=127.0.0.1
port=$site
INI
echo "Client configuration: $program/OrinPlayer.ini. Demo accounts are listed on the sign-in page."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; on a machine without one use: xvfb-run -a $0" >&2
fi
# Ctrl-C reaches the client too, which closes its window the normal way.
status=0
ORINPLAYER_PROGRAM_DIR="$program" "$build/bin/OrinPlayer" "$@" || status=$?
exit "$status"
