#!/bin/sh
# make run: Quorvel.exe under Wine, started as a user starts it, in the
# project's own Wine prefix (build/wine-run, made on first use) with the
# Japanese locale, as the unprivileged user when run by root.
#
# On a usable X display (DISPLAY) the window opens there and this returns when
# it is closed. Without one it shows the main job instead: on a virtual screen
# it drops the sample bitmaps (examples/*.bmp) on the window, prints the log in
# UTF-8, saves a screenshot and ends.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
wine_tools="$root/tests/wine"
prefix="$root/build/wine-run"

# The display must take Wine's user too, which may not be the caller.
if [ -n "${DISPLAY:-}" ] && "$wine_tools/as-user.sh" xdotool getdisplaygeometry >/dev/null 2>&1; then
    echo "Quorvel on display $DISPLAY; close its window to end."
    exec sh "$wine_tools/with-wine.sh" --user-display --prefix "$prefix" \
        sh -c 'cd "$1" && "$2" wine Quorvel.exe' sh "$root/build/win32" "$wine_tools/as-user.sh"
fi

if [ -n "${DISPLAY:-}" ]; then
    echo "Display $DISPLAY cannot be opened as $("$wine_tools/as-user.sh" id -un), the user Wine runs as; showing the demonstration instead."
fi
exec sh "$wine_tools/with-wine.sh" --display --prefix "$prefix" /usr/bin/python3 "$root/scripts/run_demo.py"
