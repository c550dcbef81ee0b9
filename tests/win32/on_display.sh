#!/usr/bin/env bash
# Runs a command (wine and a test program, or a script that runs wine) in
# the Win32 tests' Wine prefix, on the display that display.sh started:
#   on_display.sh STATE PREFIX COMMAND...
# Without STATE (listing the tests at build time), without a display.
state="$1"
export WINEPREFIX="$2" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
shift 2
if [ -f "$state" ]; then
  read -r display _ <"$state"
  export DISPLAY="$display"
fi
exec "$@"
