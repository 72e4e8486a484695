#!/usr/bin/env bash
# The README's install command: installs what is missing, builds the client and installs it into
# a prefix (default ~/.local): the program folder <prefix>/lib/orinplayer with its Language, Flash
# and Skin folders, the command <prefix>/bin/orinplayer, the desktop entry and the icon. The entry
# is registered for the current user as the handler of "orinplayer:" links, so a link on the
# school's web site, opened in any browser, reaches the client (a running one through the
# hand-off, else a new one). Put an OrinPlayer.ini beside the installed program to name the
# school's hosts; without it the built-in ones are used.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORIN_BUILD_DIR:-$top/build}
prefix=${1:-$HOME/.local}

"$top/scripts/setup.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target OrinPlayer Update orin_skin orin_language orin_players
cmake --install "$build" --prefix "$prefix" --strip

# The desktop finds entries in the user's data folder: an entry installed elsewhere is linked in.
applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$applications"
entry="$prefix/share/applications/orinplayer.desktop"
if [ "$(realpath "$entry")" != "$(realpath -m "$applications/orinplayer.desktop")" ]; then
  ln -sf "$entry" "$applications/orinplayer.desktop"
fi
update-desktop-database "$applications"
xdg-mime default orinplayer.desktop x-scheme-handler/orinplayer
echo "Installed $prefix/lib/orinplayer/OrinPlayer ($prefix/bin/orinplayer); orinplayer: links open it."
