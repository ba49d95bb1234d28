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
    printf '' | bounded setpriv --reuid=65534 --regid=65534 --clear-groups "$TAVROK_BIN" /I points.txt /O locked/out.res > out.txt 2> err.txt
    status=$?
else
    run_tavrok /I points.txt /O locked/out.res
fi
expect_status 1
expect_contains out.txt "Permission denied in module TAVROK   at address 1350:0010"
expect_no_file locked/OUT.RES

new_case file_size_limit_keeps_whole_lines
copy_examples
many_positions
printf '' | bounded "$TAVROK_BIN" /I many.txt /O full.res > /dev/null
# The results file may not grow past 8 KiB: the write that crosses the limit fails, as on a full
# disk. The limit's signal (SIGXFSZ) does not kill the run, the file keeps whole lines only.
(ulimit -f 8; printf '' | bounded "$TAVROK_BIN" /I many.txt > out.txt 2> err.txt)
status=$?
expect_status 1
expect_contains out.txt "Disk full in module TAVROK   at address 1350:0028"
# 8192 bytes hold the 80-byte header and 101 lines of 80 bytes: 8160 bytes.
head -c 8160 FULL.RES > expected.res
expect_same_file TAVROK.RES expected.res

new_case full_disk_keeps_whole_lines
copy_examples
many_positions
printf '' | bounded "$TAVROK_BIN" /I many.txt /O full.res > /dev/null
mkdir small
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=64k tmpfs small 2> /dev/null; then
    printf '' | bounded "$TAVROK_BIN" /I many.txt /O small/r.res > out.txt 2> err.txt
    status=$?
    size=$(stat -c %s small/R.RES)
    cp small/R.RES got.res
    umount small
    expect_status 1
    expect_contains out.txt "Disk full in module TAVROK   at address 1350:0028"
    if [ "$size" -gt 80 ] && [ $((size % 80)) -eq 0 ]; then pass; else fail "R.RES holds $size bytes: not whole lines"; fi
    head -c "$size" FULL.RES > expected.res
    expect_same_file got.res expected.res
else
    echo "skipped: no tmpfs can be mounted here"
fi

new_case results_fifo_without_reader
copy_examples
mkfifo R.RES
bounded "$TAVROK_BIN" /I points.txt /O r.res < /dev/null > out.txt 2> err.txt
status=$?
expect_status 1
expect_contains out.txt "Device unavailable in module TAVROK   at address 1350:0010"

new_case results_fifo_with_a_reader_that_never_reads
copy_examples
many_positions
mkfifo R.RES
exec 3<> R.RES     # holds the FIFO open for reading, and never reads
start_bounded "$TAVROK_BIN" /I many.txt /O r.res < /dev/null > out.txt 2> err.txt
# Once the FIFO is full, the run sleeps in its wait for the reader.
wait_until 15 "the run never waited for the FIFO's reader" sleeping_in "$pid" poll
kill -TERM "$pid"
expect_end_within 5 "the run blocked in a write did not end on SIGTERM"
end_bounded
exec 3>&-
expect_status 143

new_case out_of_memory_keeps_the_lines
copy_examples
if [ -n "${TAVROK_SANITIZE:-}" ]; then
    echo "skipped: a sanitizer build cannot run under a memory limit"
else
    for ((i = 0; i < 3000; i++)); do printf 'N5130.25,W00007.50\r\n'; done > big.txt
    head -c $((300 * 1024 * 1024)) /dev/zero | tr '\0' '7' >> big.txt   # a field with no end
    # On one thread the memory runs out in the field and nowhere else: every line before it is
    # kept.
    (ulimit -v 200000; printf '' | TAVROK_THREADS=1 bounded "$TAVROK_BIN" /I big.txt > out.txt 2> err.txt)
    status=$?
    expect_status 1
    expect_contains out.txt "Out of memory in module TAVROK   at address 1410:0010"
    lines=$(($(wc -l < TAVROK.RES) - 1))
    if [ "$lines" -eq 3000 ]; then pass; else fail "TAVROK.RES holds $lines lines, not 3000"; fi
    # On every core and on a few, the threads' own memory counts against the same limit, and a
    # worker may run out before the field is reached: the main thread then reads the worker's
    # chunk itself, so every line before the field is kept all the same.
    for threads in every 2 4; do
        (
            ulimit -v 200000
            if [ "$threads" = every ]; then unset TAVROK_THREADS; else export TAVROK_THREADS=$threads; fi
            printf '' | bounded "$TAVROK_BIN" /I big.txt > out.txt 2> err.txt
        )
        status=$?
        expect_status 1
        expect_contains out.txt "Out of memory in module TAVROK   at address 1410:0010"
        lines=$(($(wc -l < TAVROK.RES) - 1))
        if [ "$lines" -eq 3000 ]; then pass; else
            fail "TAVROK.RES holds $lines lines, not 3000 (threads: $threads)"
        fi
    done
    rm -f big.txt
fi

new_case stop_signal_during_start_up_replaces_nothing
copy_examples
printf 'old results\r\n' > TAVROK.RES
# A control-point file that takes seconds to read: a gigabyte of NUL bytes (a sparse file) before
# its records.
rm FS-OS.DAT
truncate -s 1G FS-OS.DAT
cat "$EXAMPLES/FS-OS.DAT" >> FS-OS.DAT
start_bounded "$TAVROK_BIN" /I points.txt < /dev/null > out.txt 2> err.txt
wait_until 15 "the run never read FS-OS.DAT" holds_open "$pid" FS-OS.DAT
kill -TERM "$pid"
expect_end_within 5 "the run did not end soon after SIGTERM"
end_bounded
expect_status 143
expect_file_text TAVROK.RES 'old results\r\n'
rm -f FS-OS.DAT

new_case printer_is_never_an_input_or_the_results_file
copy_examples
cp points.txt keep.txt
cp FS-OS.DAT keep.dat
ln points.txt LINKED
# The printer is named as given (relative to the folder of the run), so the messages stay short.
while IFS='|' read -r printer args message; do
    [ -n "$printer" ] || continue
    rm -f TAVROK.RES OUT.RES
    TAVROK_PRINTER="$printer" KEYS='\r' run_tavrok $args
    expect_status 1
    expect_contains out.txt "$message: nothing was written"
    expect_same_file points.txt keep.txt
    expect_same_file FS-OS.DAT keep.dat
    expect_no_file TAVROK.RES
done <<'TABLE'
points.txt|/I points.txt /P|Printer points.txt is the input file POINTS.TXT
FS-OS.DAT|/I points.txt /P|Printer FS-OS.DAT is the input file FS-OS.DAT
FS-OS.DAT|/P|Printer FS-OS.DAT is the input file FS-OS.DAT
LINKED|/I points.txt /P /O|Printer LINKED is the input file POINTS.TXT
TABLE
printf 'an earlier listing\r\n' > OUT.RES
TAVROK_PRINTER=OUT.RES KEYS='\r' run_tavrok /I points.txt /P /O out.res
expect_status 1
expect_contains out.txt "Printer OUT.RES is the results file OUT.RES: nothing was written"
expect_file_text OUT.RES 'an earlier listing\r\n'

new_case results_file_in_use_by_another_run
copy_examples
printf 'the other run\r\n' > TAVROK.RES
bounded flock TAVROK.RES sh -c "printf '' | '$TAVROK_BIN' /I points.txt > out.txt 2> err.txt; echo \$? > status.txt"
status=$(cat status.txt)
expect_status 1
expect_contains out.txt "Results file TAVROK.RES is in use by another run: it was left as it was"
expect_file_text TAVROK.RES 'the other run\r\n'
# Once the other run has ended, the file is replaced as usual.
run_tavrok /I points.txt
expect_status 0
expect_same_file TAVROK.RES "$GOLDEN/example.res"

new_case printer_time_out_that_cannot_be_used
copy_examples
for value in 4294967296 2147483648 0 soon; do
    TAVROK_PRINTER_TIMEOUT_MS=$value KEYS='\r' run_tavrok /I points.txt /P
    expect_status 1
    # The message alone, between two empty lines, its lines broken at blanks.
    flat=$(tr '\n' ' ' < out.txt)
    expected=" TAVROK_PRINTER_TIMEOUT_MS=\"$value\" is not a whole number of milliseconds from 1 to 3600000  "
    if [ "$flat" = "$expected" ]; then pass; else fail "the message reads |$flat|"; fi
    expect_no_file TAVROK.RES
done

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
    printf '' | bounded setpriv --reuid=65534 --regid=65534 --clear-groups "$TAVROK_BIN" /I points.txt > out.txt 2> err.txt
    status=$?
else
    run_tavrok /I points.txt
fi
expect_status 1
expect_file_text out.txt '\nPermission denied in module TAVROK   at address 1350:0058\n'
expect_file_text TAVROK.RES 'earlier results\r\n'

# A folder that can be searched and written but not listed is not taken for a folder without the
# file: the case-blind match cannot be made, so the run ends, and no second file of another case
# is made beside the one it holds (run as another user, since the owner may list it).
new_case folder_that_cannot_be_listed
copy_examples
mkdir locked
printf 'old results\r\n' > locked/out.res
chmod 666 locked/out.res
chmod 733 locked
chmod 777 .
if [ "$(id -u)" -eq 0 ]; then
    chmod o+r FS-OS.DAT points.txt
    printf '' | setpriv --reuid=65534 --regid=65534 --clear-groups "$TAVROK_BIN" /I points.txt /O locked/out.res > out.txt 2> err.txt
    status=$?
    expect_status 1
    # Where the results go is not known when the name cannot be resolved: the report goes to
    # standard error, lest standard output be the results file.
    expect_contains err.txt "Permission denied in module TAVROK   at address 1350:0088"
    expect_file_text locked/out.res 'old results\r\n'
    expect_no_file locked/OUT.RES
else
    echo "skipped: the folder's owner may list it; run as root to test it as another user"
fi
chmod 755 locked

# A screen that cannot be written to standard output is said on standard error, and the run fails;
# the results file keeps its lines.
new_case screen_to_a_full_device
copy_examples
printf '' | "$TAVROK_BIN" /I points.txt /O OUT.RES > /dev/full 2> err.txt
status=$?
expect_status 1
expect_file_text err.txt 'tavrok: the screen could not be written to standard output: Disk full\n'
expect_same_file OUT.RES "$GOLDEN/example.res"
# When the run failed too, its report is not lost with the screen.
printf '*A\r\n1 2 500000 200000\r\n*B\r\n3 4 400000 300000\r\n*C\r\n5 7 300000 400000\r\n' > FS-OS.DAT
printf '' | "$TAVROK_BIN" /I points.txt /O OUT.RES > /dev/full 2> err.txt
status=$?
expect_status 1
expect_contains err.txt "tavrok: Division by zero in module TAVROK   at address 12E8:0018"

# Messages say what happened: a name that cannot be looked up (a loop of symbolic links) is not
# "not found", descriptors that run out are not a device fault, and a key file that cannot be read
# has not ended.
new_case messages_say_what_happened
copy_examples
ln -s LOOP.TXT LOOP.TXT
run_tavrok /I loop.txt
expect_status 1
expect_file_text out.txt '\nBad file name in module TAVROK   at address 1350:0058\n'
mv FS-OS.DAT keep.dat
ln -s FS-OS.DAT FS-OS.DAT
run_tavrok /I points.txt
expect_status 1
expect_file_text out.txt '\nBad file name in module TAVROK   at address 1350:0070\n'
rm FS-OS.DAT
mv keep.dat FS-OS.DAT
# Four descriptors: the input is open when the next file is looked for. (A sanitizer's runtime
# holds descriptors of its own, so the count means nothing there.)
if [ -z "${TAVROK_SANITIZE:-}" ]; then
    (ulimit -n 4; "$TAVROK_BIN" /I points.txt < /dev/null > out.txt 2> err.txt)
    status=$?
    expect_status 1
    expect_contains out.txt "Too many files in module TAVROK"
fi
"$TAVROK_BIN" /O < . > out.txt 2> err.txt
status=$?
expect_status 1
expect_contains out.txt "Device I/O error in module TAVROK   at address 11C4:0038"

finish
