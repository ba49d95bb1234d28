#!/bin/sh
# Runs a Windows program of the build under Wine: wine_run.sh FOLDER PROGRAM [ARGUMENT...], with
# FOLDER as the Wine folder (WINEPREFIX), Wine's own debugging output off and no offer to install
# .NET or a browser engine. `wine_run.sh FOLDER wineserver -k` ends the folder's Wine server.
#
# The folder is made once, before the tests run, by the test windows.wine_start (wineboot --init),
# so that tests run side by side never race to make it; a missing one is refused rather than made.
#
# The Wine server, and the Windows services that the first program under it starts, would hold
# the standard output and error of the run that started them for as long as they live (ctest
# waits for those to close: seconds after each test). So the first run starts them itself, with
# none of its descriptors (their messages go to FOLDER.log), and so does wineboot: the server stays
# for 30 seconds after its last program has ended.
set -e
prefix=${1:?usage: wine_run.sh FOLDER PROGRAM [ARGUMENT...]}
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ "${1:-}" = wineserver ]; then
    shift
    exec wineserver "$@"
fi
# Made by wineboot, below (Wine writes the folder's registry only when its server ends).
ready="$prefix.ready"
if [ ! -f "$ready" ] && [ "$(basename "${1:-}")" != wineboot ]; then
    echo "wine_run.sh: no Wine folder $prefix yet: run the test windows.wine_start first" >&2
    exit 2
fi
log="$prefix.log"
mkdir -p "$prefix"
if [ "$(basename "${1:-}")" = wineboot ]; then
    wineserver -p30 </dev/null >/dev/null 2>&1 || true
    wine "$@" </dev/null >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
    touch "$ready"
    exit 0
fi
if wineserver -p30 </dev/null >/dev/null 2>&1; then
    wine wineboot </dev/null >>"$log" 2>&1 || true
fi
exec wine "$@"
