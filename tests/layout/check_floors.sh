#!/usr/bin/env bash
# The source folders are rooms, and each may use only the rooms its row below names: a file may
# include headers of its own room and of those, never of another. The table itself must be a graph
# without cycles (checked too), so that every room can be read and tested on what lies under it.
# Fails, naming each include that goes where its room may not, when one does; and each header above
# the system's sides that names an open file by an int, and each file there that converts a
# FileRef, when one does.
set -u
src=${1:?usage: check_floors.sh SOURCE_FOLDER}

declare -A may_use=(
    [base]=""                                    # fault report and sites, code page 437, UTF-8
    [system]="base"                              # files, printer, signals, waits, writes
    [geodesy]="base"                             # projection, control points, calibration
    [console]="base system"                      # screen model, keys, the two back ends
    [output]="base system console geodesy"       # templates, frames, results screen, listing
    [input]="base system console geodesy output" # number rule, fields, entry, batch records
    [datum]="base system geodesy"                # GPS positions shifted to OSGB36 through PROJ
    [app]="base system console geodesy output input datum"
)

bad=0

# The table has no cycle: a depth-first walk that finds a room already on its path names it.
declare -A state=()
visit() {
    local room=$1 next
    state[$room]=open
    for next in ${may_use[$room]}; do
        if [ -z "${may_use[$next]+x}" ]; then
            echo "the table names $next/, which has no row of its own"
            bad=$((bad + 1))
        elif [ "${state[$next]:-}" = open ]; then
            echo "the table has a cycle through $room/ and $next/"
            bad=$((bad + 1))
        elif [ -z "${state[$next]:-}" ]; then
            visit "$next"
        fi
    done
    state[$room]=done
}
for room in "${!may_use[@]}"; do
    [ -z "${state[$room]:-}" ] && visit "$room"
done

allowed() {  # allowed ROOM TARGET
    [ "$1" = "$2" ] && return 0
    local r
    for r in ${may_use[$1]}; do [ "$r" = "$2" ] && return 0; done
    return 1
}

# The operating system is faced by the system room alone, through its two sides (system/posix/,
# system/windows/: only the build's own side is compiled), and by the console's back ends, which
# drive a terminal or a console, on the same two sides (console/posix/, console/windows/): no
# other file includes a header of the system's own, and no file includes a header of a side but
# that side's own.
os_header='<(unistd|fcntl|poll|termios|dlfcn|pthread|signal|dirent|langinfo|sched|pty|utmp|pwd|grp|spawn|syslog|netdb|curses|ncurses|term|windows|winbase|winnt|io|process|direct|conio|shlwapi|psapi|tlhelp32)\.h>|<(sys|arpa|netinet|linux|ncursesw)/'
faces_the_system() {  # faces_the_system PATH (relative to src/)
    case $1 in system/posix/* | system/windows/* | console/posix/* | console/windows/*) return 0 ;; esac
    return 1
}

checked=0
for folder in "$src"/*/; do
    name=$(basename "$folder")
    if [ -z "${may_use[$name]+x}" ]; then
        echo "src/$name/ is in no room: give it a row in tests/layout/check_floors.sh"
        bad=$((bad + 1))
        continue
    fi
    while IFS=: read -r file line text; do
        target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<< "$text")
        checked=$((checked + 1))
        if ! allowed "$name" "$target"; then
            echo "${file#"$src"/}:$line includes a header of $target/, which $name/ may not use: $text"
            bad=$((bad + 1))
        fi
        side=$(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z]+\/(posix|windows))\/.*/\1/p' <<< "$text")
        if [ -n "$side" ] && [[ ${file#"$src"/} != $side/* ]]; then
            echo "${file#"$src"/}:$line includes a header of ${side/\// }'s side, which only that side may: $text"
            bad=$((bad + 1))
        fi
    done < <(find "$folder" -name '*.h' -o -name '*.cpp' | LC_ALL=C sort |
        xargs grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' 2>/dev/null)
    while IFS=: read -r file line text; do
        checked=$((checked + 1))
        if ! faces_the_system "${file#"$src"/}"; then
            echo "${file#"$src"/}:$line includes a header of the operating system, which only the system's sides and the console's back ends may: $text"
            bad=$((bad + 1))
        fi
    done < <(find "$folder" -name '*.h' -o -name '*.cpp' | LC_ALL=C sort |
        xargs grep -HnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*($os_header)" 2>/dev/null)
done
# An open file is named by a FileRef (system/file_ref.h) above the sides: no header there speaks of
# a descriptor as an int (a parameter, a field, a callback's argument named fd, *_fd or
# descriptor), and only the sides, the console's back ends and the standard streams of
# system/file_io.h turn a system's number into a FileRef or back.
faces_the_system_or_names_streams() {  # PATH (relative to src/)
    faces_the_system "$1" && return 0
    case $1 in system/file_ref.h | system/file_io.h) return 0 ;; esac
    return 1
}
while IFS=: read -r file line text; do
    checked=$((checked + 1))
    if ! faces_the_system "${file#"$src"/}"; then
        echo "${file#"$src"/}:$line names an open file by an int, where a FileRef names it: $text"
        bad=$((bad + 1))
    fi
done < <(find "$src" -name '*.h' | LC_ALL=C sort |
    xargs grep -HnE '\bint[[:space:]]+([a-z_]*_)?(fd|descriptor)_?\b' 2>/dev/null)
while IFS=: read -r file line text; do
    checked=$((checked + 1))
    if ! faces_the_system_or_names_streams "${file#"$src"/}"; then
        echo "${file#"$src"/}:$line turns a system's number into a FileRef or back, which only the sides may: $text"
        bad=$((bad + 1))
    fi
done < <(find "$src" -name '*.h' -o -name '*.cpp' | LC_ALL=C sort |
    xargs grep -HnE '\b(from_system|system_number)\(' 2>/dev/null)
echo "$checked includes and names checked, $bad not allowed"
[ "$bad" -eq 0 ]
