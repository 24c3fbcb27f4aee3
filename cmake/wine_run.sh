#!/bin/sh
# Runs a Windows program under Wine for CTest: a prefix of our own under build/wine (made once;
# WINEPREFIX names another), no Wine chatter, no Mono or Gecko installers. Exits 77, CTest's skip
# code here, with one line of why when Wine cannot run.
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$root/build/wine}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || ls /usr/lib/wine/wine64 2>/dev/null || command -v wine)
if [ -z "$wine" ]; then
  echo "skipped: Wine is not installed (packages wine64, wine)"
  exit 77
fi

make_prefix() {
  [ -f "$WINEPREFIX/system.reg" ] && return 0
  "$wine" wineboot --init >/dev/null 2>&1
  wineserver -w 2>/dev/null  # the registry is on disk once the server has gone
  [ -f "$WINEPREFIX/system.reg" ]
}

# Concurrent first runs would each make the prefix: one does, the others wait for it.
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
if ! make_prefix; then
  echo "skipped: Wine could not make its prefix in $WINEPREFIX"
  exit 77
fi
flock -u 9
exec 9>&-
exec "$wine" "$@"
