#!/bin/sh
# Runs a Windows program of the build under Wine: wine_run.sh FOLDER PROGRAM [ARGUMENT...], with
# FOLDER as the Wine folder (WINEPREFIX), Wine's own debugging output off and no offer to install
# .NET or a browser engine. The folder is made once before the tests run (wineboot --init), so that
# tests run side by side never race to make it; a missing one is refused rather than made here.
set -e
prefix=${1:?usage: wine_run.sh FOLDER PROGRAM [ARGUMENT...]}
shift
if [ ! -f "$prefix/system.reg" ] && [ "$(basename "${1:-}")" != wineboot ]; then
    echo "wine_run.sh: no Wine folder $prefix yet: run the test windows.wine_folder first" >&2
    exit 2
fi
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
