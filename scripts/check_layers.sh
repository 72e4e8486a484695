#!/usr/bin/env bash
# Fails when a source file under src/ includes a header from a layer above its own.
# The layers, lowest first; a file may include its own layer and any layer below it.
#   platform → common → app → storage → net → course → mediaserver → services → updater
#   → ui/logic → browser/logic → browser → ui → (src/main.cpp)
# services holds the composition root, which owns objects of every core layer below it.
# The updater stands beside the logic layers: it needs only the service client and what is below
# it, and the client's start-up (in ui) calls its version check; it can reach nothing of the
# windows' or the browser's rules. Its Qt window (updater/window) belongs to the Update program,
# not to the core.
# Usage: check_layers.sh [src-folder]
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/../src" && pwd)}
order=(platform common app storage net course mediaserver services updater ui/logic browser/logic browser ui)

rank_of() {  # rank of the layer a path below src/ belongs to, or -1 when it belongs to none
  local path=$1 layer
  case "$path" in
    ui/logic/*|browser/logic/*) layer=${path%%/logic/*}/logic ;;
    */*) layer=${path%%/*} ;;
    *) echo ${#order[@]}; return ;;  # files directly in src/ (the entry point) sit on top
  esac
  for i in "${!order[@]}"; do
    [ "${order[$i]}" = "$layer" ] && { echo "$i"; return; }
  done
  echo -1
}

bad=0
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  mine=$(rank_of "$rel")
  if [ "$mine" -lt 0 ]; then
    echo "unknown layer: src/$rel (add its folder to the order in $(basename "$0"))"
    bad=1
    continue
  fi
  while IFS= read -r inc; do
    theirs=$(rank_of "$inc")
    [ "$theirs" -lt 0 ] && continue  # not one of ours (system or third-party header)
    if [ "$theirs" -gt "$mine" ]; then
      echo "upward include: src/$rel includes \"$inc\""
      bad=1
    fi
  done < <(sed -n -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file")
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

[ "$bad" -eq 0 ] && echo "every include runs down the layers"
exit "$bad"
