#!/usr/bin/env bash
# "--help" and "--version", each the whole command line, print to standard output and end the run
# with exit status 0 before anything else; every other command line is a run as before.
source "$(dirname "$0")/lib.sh"

version=$(sed -nE 's/^project\(tavrok VERSION ([0-9.]+).*/\1/p' "$TAVROK_SOURCE/CMakeLists.txt")

new_case version
run_tavrok --version
expect_status 0
expect_file_text out.txt 'tavrok %s\n' "$version"
expect_file_text err.txt ''

new_case help
run_tavrok --help
expect_status 0
expect_contains out.txt "Usage: tavrok [/P] [/O [results-file]] [/I input-file]"
expect_contains out.txt "/I input-file"
expect_contains out.txt "TAVROK_PRINTER"
# The printer when TAVROK_PRINTER names none is the system's own, and so is the manual.
if on_linux; then
    expect_contains out.txt "(default /dev/lp0)"
    expect_contains out.txt "See tavrok(1)."
else
    expect_contains out.txt "(default PRN)"
    expect_contains out.txt "See tavrok.txt."
    grep -q '/dev/lp' out.txt && fail "the Windows build names a Linux printer" || pass
fi
expect_file_text err.txt ''
# Nothing was read or created: there is not even a control-point file here.
[ -z "$(ls -A | grep -vxE 'out.txt|err.txt')" ] && pass || fail "the folder holds $(ls -A)"
long=$(awk 'length > 79' out.txt)
[ -z "$long" ] && pass || fail "lines wider than 79 columns: $long"

new_case help_that_cannot_be_written
bounded "$TAVROK_BIN" --help > /dev/full 2> err.txt
status=$?
expect_status 1

# Only the exact words count: anything else is an interactive run, ended here by ESC after one
# position (the screen is blank at its end, and no results file is written).
while read -r tail; do
    new_case "other_$(printf '%s' "$tail" | tr -c 'A-Za-z0-9' '_')"
    copy_examples
    # shellcheck disable=SC2086
    KEYS='52\r1\rw\033' run_tavrok $tail
    expect_status 0
    [ -s out.txt ] && fail "an interactive run ends on a blank screen: $(head -3 out.txt)" || pass
    [ -z "$(find . -iname '*.res')" ] && pass || fail "a results file was written"
done <<'TAILS'
--HELP
--Version
-h
-V
--help --version
--help x
TAILS

# A "--help" after a switch is part of the command line like any text: here the name of the input.
new_case help_as_a_file_name
copy_examples
run_tavrok /I --help
expect_status 1
expect_file_text out.txt '\nInput File --HELP not found\n\n'

finish
