#!/usr/bin/env bash
# File faults end the run through the fatal error report with the fault's message, exit status 1,
# and what was written before the fault stays written.
source "$(dirname "$0")/lib.sh"

# A batch file of many positions, so that the results file outgrows its buffer.
many_positions() {
    local i
    for ((i = 0; i < 20000; i++)); do printf 'N5130.25,W00007.50\r\n'; done > many.txt
}

new_case disk_full
copy_examples
run_tavrok /I points.txt /O /dev/full
expect_status 1
expect_contains out.txt "Disk full in module TAVROK   at address 1350:0028"

new_case folder_missing
copy_examples
run_tavrok /I points.txt /O nowhere/out.res
expect_status 1
expect_contains out.txt "Path not found in module TAVROK   at address 1350:0010"
expect_no_file nowhere

new_case bad_file_name
copy_examples
run_tavrok /I points.txt /O "$(printf 'x%.0s' {1..300})"
expect_status 1
expect_contains out.txt "Bad file name in module TAVROK"

new_case read_only_folder
copy_examples
mkdir locked
chmod 555 locked
chmod 777 .
if [ "$(id -u)" -eq 0 ]; then
    # root writes anywhere: run as nobody to meet the permission check.
    chmod o+r FS-OS.DAT points.txt
    printf '' | setpriv --reuid=65534 --regid=65534 --clear-groups "$TAVROK_BIN" /I points.txt /O locked/out.res > out.txt 2> err.txt
    status=$?
else
    run_tavrok /I points.txt /O locked/out.res
fi
expect_status 1
expect_contains out.txt "Permission denied in module TAVROK   at address 1350:0010"
expect_no_file locked/OUT.RES

new_case file_size_limit_keeps_what_fits
copy_examples
many_positions
# The results file may not grow past 8 KiB: the write that crosses the limit fails, as on a full disk.
(ulimit -f 8; trap '' XFSZ; printf '' | "$TAVROK_BIN" /I many.txt > out.txt 2> err.txt)
status=$?
expect_status 1
expect_contains out.txt "Disk full in module TAVROK"
size=$(stat -c %s TAVROK.RES)
if [ "$size" -eq 8192 ]; then pass; else fail "TAVROK.RES holds $size bytes, not the 8192 that fit"; fi
printf '' | "$TAVROK_BIN" /I many.txt /O full.res > /dev/null
head -c 8192 FULL.RES > expected.res
expect_same_file TAVROK.RES expected.res

new_case keyboard_input_ends_at_the_printer_panel
copy_examples
TAVROK_PRINTER=/dev/null run_tavrok /I points.txt /P /O
expect_status 1
expect_contains out.txt "Turn on printer and press RETURN"
expect_contains out.txt "Input past end of file in module TAVROK   at address 11C4:0024"
expect_file_text TAVROK.RES ''

new_case keyboard_input_ends_during_entry
copy_examples
KEYS='51 30\r' run_tavrok /O
expect_status 1
expect_contains out.txt "Input past end of file in module TAVROK   at address 11C4:0024"
expect_file_text TAVROK.RES '  Latitude  Longitude  Flight Simulator Grid  OS national grid        FS north\r\n'

new_case calibration_fails_before_anything_is_written
copy_examples
printf '*A\r\n1 2 500000 200000\r\n*B\r\n3 4 400000 300000\r\n*C\r\n5 7 300000 400000\r\n' > FS-OS.DAT
run_tavrok /I points.txt
expect_status 1
expect_contains out.txt "Division by zero in module TAVROK   at address 12E8:0018"
expect_no_file TAVROK.RES

# An input that cannot be read ends the run when it is opened, before anything is drawn or created:
# an existing results file keeps its contents.
new_case unreadable_input_leaves_the_results_file
copy_examples
printf 'earlier results\r\n' > TAVROK.RES
chmod 000 points.txt
chmod 777 .
if [ "$(id -u)" -eq 0 ]; then
    # root reads anything: run as nobody to meet the permission check.
    chmod o+r FS-OS.DAT
    chmod o+w TAVROK.RES
    printf '' | setpriv --reuid=65534 --regid=65534 --clear-groups "$TAVROK_BIN" /I points.txt > out.txt 2> err.txt
    status=$?
else
    run_tavrok /I points.txt
fi
expect_status 1
expect_file_text out.txt '\nPermission denied in module TAVROK   at address 1350:0058\n'
expect_file_text TAVROK.RES 'earlier results\r\n'

finish
