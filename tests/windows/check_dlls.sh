#!/usr/bin/env bash
# Each Windows program of the build is one file that needs no DLL beyond Windows' own: libgcc,
# libstdc++ and winpthreads are linked into it. Fails, naming the program and the DLL, when one
# imports another.
#   check_dlls.sh OBJDUMP PROGRAM...
set -euo pipefail
objdump=${1:?usage: check_dlls.sh OBJDUMP PROGRAM...}
shift
# Windows' own: the kernel, the C run-time library and the shell's (its split of the command line)
# that every Windows has.
own='^(KERNEL32|msvcrt|ADVAPI32|USER32|SHELL32|WS2_32)\.dll$'
bad=0
for program in "$@"; do
    dlls=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [ -n "$dlls" ] || { echo "$program: no DLL named (not a Windows program?)"; bad=1; }
    while read -r dll; do
        [ -z "$dll" ] && continue
        if [[ ! $dll =~ $own ]]; then
            echo "$(basename "$program") needs $dll"
            bad=1
        fi
    done <<< "$dlls"
    echo "$(basename "$program"): $(echo $dlls)"
done
exit $bad
