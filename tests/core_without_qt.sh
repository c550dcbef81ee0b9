#!/bin/sh
# Fails when any of the static libraries given holds or needs a Qt symbol:
# the core (engine, program, commands, batch face) runs without Qt.
#   tests/core_without_qt.sh LIB.a...
status=0
for lib in "$@"; do
  if [ ! -f "$lib" ]; then
    echo "$lib: no such library" >&2
    status=1
    continue
  fi
  found=$(nm -C "$lib" 2>&1 | grep -E '(^|[^A-Za-z0-9_])(Q[A-Z][A-Za-z0-9]*(::|\(| |$)|Qt::|qt_[a-z])' | head -5)
  if [ -n "$found" ]; then
    echo "$lib: Qt symbols, e.g.:" >&2
    echo "$found" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "no Qt symbol in: $*"
exit $status
