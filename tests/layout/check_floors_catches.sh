#!/usr/bin/env bash
# The room check fails where it must: a copy of the source with geodesy/ including a console
# header, one with the base including a system header, one with app/ including a header of the
# operating system, and one with the system's header including a header of its POSIX side, are
# each refused; so are one with a system header that takes an int descriptor, one with a console
# header that keeps one, and one with app/ turning a FileRef into the system's number.
set -u
check=$(dirname "$0")/check_floors.sh
src=${1:?usage: check_floors_catches.sh SOURCE_FOLDER}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
for row in 'geodesy/projection.h|"console/screen.h"' 'base/cp437.h|"system/signals.h"' \
    'app/settings.cpp|<unistd.h>' 'system/wait.h|"system/posix/signal_sets.h"'; do
    file=${row%%|*}
    header=${row##*|}
    rm -rf "$scratch/src"
    cp -r "$src" "$scratch/src"
    echo "#include $header" >> "$scratch/src/$file"
    if out=$(bash "$check" "$scratch/src"); then
        echo "not refused: $file including $header"
        failed=1
    elif ! grep -qF "$header" <<< "$(grep "^$file:" <<< "$out")"; then
        echo "refused without naming the include: $out"
        failed=1
    fi
done
for row in 'system/wait.h|void wait_for_fd(int fd);' \
    'console/console.h|struct Kept { int message_fd = 2; };' \
    'app/settings.cpp|int kept_number() { return standard_error.system_number(); }'; do
    file=${row%%|*}
    text=${row#*|}
    rm -rf "$scratch/src"
    cp -r "$src" "$scratch/src"
    echo "$text" >> "$scratch/src/$file"
    if out=$(bash "$check" "$scratch/src"); then
        echo "not refused: $file with $text"
        failed=1
    elif ! grep -qF "$text" <<< "$(grep "^$file:" <<< "$out")"; then
        echo "refused without naming the line: $out"
        failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "every bad include and name refused"
exit "$failed"
