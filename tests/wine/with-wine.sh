#!/bin/sh
# Runs a command in a 32-bit Wine prefix with the Japanese locale (so the ANSI
# code page is 932), then stops that prefix's wineserver.
#   with-wine.sh [--display | --user-display] [--prefix DIR] COMMAND...
# Without --prefix the prefix is a fresh one in a temporary folder, removed
# afterwards. --prefix DIR keeps it in DIR (with the home folder Wine writes
# to), made on first use and reused after, so a start costs no wineboot.
# --display starts a private Xvfb screen and sets DISPLAY for the command;
# --user-display keeps the caller's DISPLAY; with neither there is no display.
# The prefix belongs to the user that as-user.sh runs Wine as; the command
# itself runs as the caller and starts Wine through as-user.sh.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

with_display=no
kept=""
while [ $# -gt 0 ]; do
    case "$1" in
    --display) with_display=yes; shift ;;
    --user-display) with_display=user; shift ;;
    --prefix) kept=$2; shift 2 ;;
    *) break ;;
    esac
done

if [ -n "$kept" ]; then
    mkdir -p "$kept"
    scratch=$(cd "$kept" && pwd)
else
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-wine.XXXXXX")
fi
xvfb_pid=""
cleanup() {
    WINEPREFIX="$scratch/prefix" "$here/as-user.sh" wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "$kept" ] || rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

export WINEPREFIX="$scratch/prefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_CACHE_HOME="$scratch/home/.cache"
export LC_ALL=ja_JP.UTF-8
mkdir -p "$WINEPREFIX" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
if [ "$(id -u)" -eq 0 ]; then
    chown nobody:nogroup "$scratch"
    chown -R nobody:nogroup "$WINEPREFIX" "$HOME"
fi

if [ "$with_display" = yes ]; then
    # Xvfb takes the first free display number and writes it to descriptor 3
    # once it accepts clients, so runs side by side never pick the same one.
    rm -f "$scratch/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
    xvfb_pid=$!
    tries=0
    until [ -s "$scratch/display" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
            echo "Xvfb did not start:" >&2
            cat "$scratch/xvfb.log" >&2
            exit 1
        fi
        sleep 0.1
    done
    export DISPLAY=":$(cat "$scratch/display")"
elif [ "$with_display" = no ]; then
    unset DISPLAY
fi

# A kept prefix that was made completely has its registry.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$here/as-user.sh" wineboot -i >/dev/null 2>&1
fi
"$here/as-user.sh" wineserver -w
"$@"
