#!/usr/bin/env bash
# The virtual display and the Wine prefix of the Win32 window tests.
#   display.sh start STATE PREFIX   starts an Xvfb on a free display number
#                                   and readies the Wine prefix PREFIX on it;
#                                   STATE holds "DISPLAY PID" for
#                                   on_display.sh and stop
#   display.sh stop STATE PREFIX    stops both
#   display.sh png DIR              converts DIR/*.bmp (the windows' pictures)
#                                   to PNG
# The prefix is the windows' own: Wine's desktop process keeps the display
# it was started with for as long as the prefix's server runs, so a server
# started without a display (listing the tests at build time) is ended here
# first, and no other test shares the prefix.
set -euo pipefail
export WINEDEBUG=-all
case "${1:-}" in
  start)
    state="$2"
    export WINEPREFIX="$3"
    rm -f "$state"
    wineserver -k 2>/dev/null || true
    exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null & echo "pid $!")
    read -r _ pid <&3
    read -r number <&3 || { echo "display.sh: Xvfb did not start" >&2; exit 1; }
    echo ":$number $pid" >"$state"
    export DISPLAY=":$number"
    [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
    # Without a window manager, Wine draws the windows' frames and captions
    # itself (so they show in the pictures).
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wineserver -w
    ;;
  stop)
    state="$2"
    WINEPREFIX="$3" wineserver -k 2>/dev/null || true
    [ -f "$state" ] || exit 0
    read -r _ pid <"$state"
    kill "$pid" 2>/dev/null || true
    rm -f "$state"
    ;;
  png)
    dir="$2"
    shopt -s nullglob
    pictures=("$dir"/*.bmp)
    ((${#pictures[@]})) || { echo "display.sh: no pictures in $dir" >&2; exit 1; }
    for bmp in "${pictures[@]}"; do convert "$bmp" "${bmp%.bmp}.png"; echo "${bmp%.bmp}.png"; done
    ;;
  *)
    echo "usage: display.sh start|stop STATE PREFIX | png DIR" >&2
    exit 2
    ;;
esac
