#!/usr/bin/env bash
# Files the Windows way, run under Wine: Windows' reserved names as the input, the results file and
# the printer, FS-OS.DAT found whatever its case, the same-file guard through a hard link made on
# the Windows side, one run per results file, and the error codes of a missing folder and a folder
# given as a file.
#   TAVROK_WINE_RUN: the command that runs a Windows program of the build (wine_run.sh FOLDER)
source "$(dirname "$0")/../e2e/lib.sh"
: "${TAVROK_WINE_RUN:?}"
read -r -a wine_run <<< "$TAVROK_WINE_RUN"

# What the case folder holds besides the examples and the run's own out.txt and err.txt.
other_files() { ls -A | grep -vxE 'FS-OS.DAT|points.txt|cut.txt|out.txt|err.txt'; }

# Reserved names are devices, never files: no file of such a name is made or read. NUL reads as
# empty and takes every line; CON is the console, which a run here, its output redirected, does
# not have; PRN and COM1 are ports, never read nor written as the input or the results file (the
# printer is the way to a port). The printer on COM1 is not tried: Wine maps it to this machine's
# serial port.
#   role (/I, /O or the printer) | name | exit status | the last line of standard error ("-": none)
row=0
while IFS='|' read -r role name expected said; do
    row=$((row + 1))
    new_case "reserved_${row}_$(printf '%s_%s' "$role" "$name" | tr -c 'A-Za-z0-9' '_')"
    copy_examples
    printf 'N5130.25,W00007.50\r\nN5000' > cut.txt
    case $role in
        /I) run_tavrok /I "$name" /O OUT.RES ;;
        /O) run_tavrok /I points.txt /O "$name" ;;
        /Ocut) run_tavrok /I cut.txt /O "$name" ;;
        printer) TAVROK_PRINTER=$name KEYS='\r' run_tavrok /I points.txt /P ;;
    esac
    expect_status "$expected"
    if [ "$said" = - ]; then expect_file_text err.txt ''; else
        expect_file_text <(tail -n 1 err.txt) 'tavrok: %s\n' "$said"
    fi
    [ -z "$(other_files)" ] && pass || fail "the folder holds $(other_files | tr '\n' ' ')"
done <<'TABLE'
/I|NUL|1|Input File NUL not found
/I|nul.txt|1|Input File NUL.TXT not found
/I|NUL:|1|Input File NUL: not found
/I|CON|1|Device unavailable in module TAVROK   at address 1350:0058
/I|PRN|1|Device unavailable in module TAVROK   at address 1350:0058
/I|COM1|1|Device unavailable in module TAVROK   at address 1350:0058
/O|NUL|0|-
/O|nul.txt|0|-
/O|NUL:|0|-
/Ocut|NUL|1|record 2 (line 2 of CUT.TXT): N5000: Input past end of file in module TAVROK   at address 10A0:0112
/O|CON|1|Device unavailable in module TAVROK   at address 1350:0010
/O|PRN|1|Device unavailable in module TAVROK   at address 1350:0010
/O|com1.log|1|Device unavailable in module TAVROK   at address 1350:0010
printer|NUL|0|-
printer|nul.txt|0|-
printer|NUL:|0|-
printer|CON|1|Device unavailable in module TAVROK   at address 1390:0010
printer|PRN|1|Device unavailable in module TAVROK   at address 1390:0010
TABLE

# The control points are found whatever the case of their file's name.
for name in fs-os.dat Fs-Os.Dat; do
    new_case "control_points_named_$name"
    copy_examples
    mv FS-OS.DAT "$name"
    run_tavrok /I points.txt
    expect_status 0
    expect_same_file TAVROK.RES "$GOLDEN/example.res"
done

# A hard link made on the Windows side (mklink /H) is the file it links: the results file through
# it is refused, and the input is left as it was.
for linked in FS-OS.DAT points.txt; do
    new_case "hard_link_to_$linked"
    copy_examples
    cp "$linked" keep
    bounded "${wine_run[@]}" cmd /c mklink /H LINK.RES "$linked" < /dev/null > mklink.txt 2>&1
    if [ -f LINK.RES ]; then
        run_tavrok /I points.txt /O link.res
        expect_status 1
        expect_contains err.txt "Results file LINK.RES is the input file $(printf '%s' "$linked" | tr a-z A-Z)"
        expect_same_file "$linked" keep
    else
        echo "SKIP hard_link_to_$linked: Wine made no hard link: $(cat mklink.txt)"
    fi
done

# One run per results file: while a run writes OUT.RES (it has read the first position from a
# pipe and waits for more), a second run that would write it is refused and leaves it as it is:
# the first ends as planned with its lines alone.
new_case one_run_per_results_file
copy_examples
printf 'old results\r\n' > OUT.RES
mkfifo feed
exec 7<> feed
printf 'N5130.25,W00007.50\r\n' >&7
# The run holds no writer of the pipe itself (7>&-), so that closing 7 ends its input.
bounded "$TAVROK_BIN" /I /dev/stdin /O out.res < feed 7>&- > first.out 2> first.err &
first=$!
# The first run empties the file once it holds the run's lock.
emptied_by_the_first() { [ "$(cat OUT.RES; printf x)" != "$(printf 'old results\r\nx')" ]; }
if wait_until 30 "the first run never took its results file" emptied_by_the_first; then
    run_tavrok /I points.txt /O out.res
    expect_status 1
    expect_file_text err.txt 'tavrok: Results file OUT.RES is in use by another run: it was left as it was\n'
fi
printf 'N5707.50,W00406.25\r\n' >&7
exec 7>&-
wait "$first"
status=$?
expect_status 0
head -c 240 "$GOLDEN/example.res" > expected.res
expect_same_file OUT.RES expected.res

# Windows' error codes, in the program's words: a folder that is not there, a folder given as the
# results file (with or without its `\`) or as the input.
#   the command tail | the last line of standard error
row=0
while IFS='|' read -r tail said; do
    row=$((row + 1))
    new_case "error_${row}_$(printf '%s' "$tail" | tr -c 'A-Za-z0-9' '_')"
    copy_examples
    mkdir sub
    # shellcheck disable=SC2086
    run_tavrok $tail
    expect_status 1
    expect_file_text <(tail -n 1 err.txt) 'tavrok: %s\n' "$said"
    [ -z "$(find . -iname '*.res')" ] && pass || fail "a results file was made: $(find . -iname '*.res')"
done <<'TABLE'
/I points.txt /O nowhere\out.res|Path not found in module TAVROK   at address 1350:0010
/I points.txt /O nowhere/out.res|Path not found in module TAVROK   at address 1350:0010
/I points.txt /O sub|Bad file name in module TAVROK   at address 1350:0010
/I points.txt /O sub\|Bad file name in module TAVROK   at address 1350:0010
/I sub /O out.res|Input File SUB is a folder, not a file
/I nowhere\points.txt /O out.res|Input File NOWHERE\POINTS.TXT not found
TABLE

finish
