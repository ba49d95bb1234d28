#!/usr/bin/env bash
# The printer listing, with TAVROK_PRINTER pointing at a file, a full device, a missing device and
# FIFOs: the bytes sent, the line-width rule, the closing form feed, and the faults.
source "$(dirname "$0")/lib.sh"

# The FIFO lp, which nobody read while the run wrote to it (fd 3 holds it open for reading and
# writing), read to its end once the run has ended: it holds whole lines only, each as the full run
# prints it (ESC @, then the lines of FULL.RES). A pipe cannot be cut back, so each of its writes
# must have been of whole lines that it took whole.
expect_whole_lines_in_the_fifo() {
    exec 4< lp  # opens at once, as fd 3 is a writer
    exec 3>&-
    bounded cat <&4 > printed.prn
    exec 4<&-
    local size
    size=$(stat -c %s printed.prn)
    { printf '\033@'; cat FULL.RES; } | head -c "$size" > expected.prn
    expect_same_file printed.prn expected.prn
    if [ "$size" -gt 82 ] && [ $(((size - 82) % 80)) -eq 0 ]; then pass; else
        fail "the printer's FIFO holds $size bytes, not whole lines"
    fi
}

new_case stream_and_results_file_agree
copy_examples
: > printer.out
TAVROK_PRINTER="$CASE_DIR/printer.out" KEYS='\r' run_tavrok /I points.txt /P /O
expect_status 0
{ printf '\033@'; cat "$GOLDEN/example.res"; printf '\f'; } > expected.prn
expect_same_file printer.out expected.prn
expect_same_file TAVROK.RES "$GOLDEN/example.res"

new_case appends_to_an_existing_file
copy_examples
printf 'earlier\r\n' > printer.out
TAVROK_PRINTER="$CASE_DIR/printer.out" KEYS='\r' run_tavrok /I points.txt /P
expect_status 0
{ printf 'earlier\r\n\033@'; cat "$GOLDEN/example.res"; printf '\f'; } > expected.prn
expect_same_file printer.out expected.prn
expect_no_file TAVROK.RES

new_case panel_takes_return_only
copy_examples
: > printer.out
TAVROK_PRINTER="$CASE_DIR/printer.out" KEYS='x\033\000;\r' run_tavrok /I points.txt /P
expect_status 0
expect_contains out.txt "to  printer"
expect_contains printer.out "530119E"

new_case line_width
copy_examples
# 80 printable bytes: CR LF by itself after them, so an empty line follows. 84: broken after 80.
printf 'N5800,W01000\r\nN4900,W10000\r\n' > wide.txt
: > printer.out
TAVROK_PRINTER="$CASE_DIR/printer.out" KEYS='\r' run_tavrok /I wide.txt /P /O
expect_status 0
line80=$(sed -n 2p TAVROK.RES | tr -d '\r')
line84=$(sed -n 3p TAVROK.RES | tr -d '\r')
[ ${#line80} -eq 80 ] && [ ${#line84} -eq 84 ] && pass || fail "the lines are ${#line80} and ${#line84} long"
{ printf '\033@'; head -c 80 TAVROK.RES; printf '%s\r\n\r\n' "$line80"; printf '%s\r\n%s\r\n\f' "${line84:0:80}" "${line84:80}"; } > expected.prn
expect_same_file printer.out expected.prn

new_case out_of_paper
copy_examples
TAVROK_PRINTER=/dev/full KEYS='\r' run_tavrok /I points.txt /P /O
expect_status 1
expect_contains out.txt "Out of paper in module TAVROK   at address 1390:0028"
expect_no_file TAVROK.RES

new_case device_missing
copy_examples
TAVROK_PRINTER="$CASE_DIR/no/such/printer" KEYS='\r' run_tavrok /I points.txt /P
expect_status 1
expect_contains out.txt "Device unavailable in module TAVROK   at address 1390:0010"

# A FIFO: the Linux build only.
if on_linux; then
    new_case fifo_without_reader
    copy_examples
    mkfifo lp
    TAVROK_PRINTER="$CASE_DIR/lp" KEYS='\r' run_tavrok /I points.txt /P
    expect_status 1
    expect_contains out.txt "Device unavailable in module TAVROK   at address 1390:0010"
fi

new_case fifo_that_fills
copy_examples
for ((i = 0; i < 3000; i++)); do printf 'N5130.25,W00007.50\r\n'; done > many.txt
mkfifo lp
exec 3<> lp     # a reader that never reads
TAVROK_PRINTER="$CASE_DIR/lp" TAVROK_PRINTER_TIMEOUT_MS=300 KEYS='\r' run_tavrok /I many.txt /P /O
expect_status 1
expect_contains out.txt "Device timeout in module TAVROK   at address 1390:0028"
# The results file holds whole lines, each as the full run would write it, and so does the FIFO.
printf '' | bounded "$TAVROK_BIN" /I many.txt /O full.res > /dev/null
size=$(stat -c %s TAVROK.RES)
if [ "$size" -gt 80 ] && [ $(((size - 80) % 80)) -eq 0 ]; then pass; else fail "TAVROK.RES holds $size bytes"; fi
head -c "$size" FULL.RES > expected.res
expect_same_file TAVROK.RES expected.res
expect_whole_lines_in_the_fifo

new_case form_feed_last_in_interactive_runs
copy_examples
: > printer.out
TAVROK_PRINTER="$CASE_DIR/printer.out" KEYS='\r52\r1\rw\033' run_tavrok /P
expect_status 0
expect_file_text printer.out '\033@  Latitude  Longitude  Flight Simulator Grid  OS national grid        FS north\r\n52\370 0.00'"'"'N  1\370 0.00'"'"'W  16937.11N,  20923.21E  468643E, 234026N   0.4\370W of True\r\n\f'

# The program's own process watched and signalled: the Linux build only.
if on_linux; then
    # The program's own process watched and signalled: the Linux build only.
    if on_linux; then
        new_case stalled_printer_keeps_one_deadline
        copy_examples
        for ((i = 0; i < 3000; i++)); do printf 'N5130.25,W00007.50\r\n'; done > many.txt
        mkfifo lp
        exec 3<> lp     # a reader that never reads
        TAVROK_PRINTER="$CASE_DIR/lp" TAVROK_PRINTER_TIMEOUT_MS=1500 start_bounded "$TAVROK_BIN" /I many.txt \
            /P <<< $'\r' > out.txt 2> err.txt
        # A resize every tenth of a second does not start the deadline again.
        for ((i = 0; i < 100; i++)); do
            kill -WINCH "$pid" 2> /dev/null || break
            sleep 0.1
        done
        if kill -0 "$pid" 2> /dev/null; then fail "the stalled printer still waits after 10 s"; kill -KILL "$pid"; fi
        end_bounded
        exec 3>&-
        expect_status 1
        expect_contains out.txt "Device timeout in module TAVROK   at address 1390:0028"
    fi
    new_case stop_signal_during_a_printer_stall
    copy_examples
    for ((i = 0; i < 3000; i++)); do printf 'N5130.25,W00007.50\r\n'; done > many.txt
    mkfifo lp
    exec 3<> lp
    TAVROK_PRINTER="$CASE_DIR/lp" start_bounded "$TAVROK_BIN" /I many.txt /P /O <<< $'\r' > out.txt 2> err.txt
    # Once the FIFO is full, the run sleeps in its wait for the printer.
    wait_until 15 "the run never waited for the printer" sleeping_in "$pid" poll
    kill -TERM "$pid"
    expect_end_within 2 "SIGTERM did not end the printer's wait within 2 s"
    end_bounded
    expect_status 143
    # Whole lines only, each as the full run writes it, in the results file and in the FIFO.
    printf '' | bounded "$TAVROK_BIN" /I many.txt /O full.res > /dev/null
    size=$(stat -c %s TAVROK.RES)
    head -c "$size" FULL.RES > expected.res
    expect_same_file TAVROK.RES expected.res
    if [ $((size % 80)) -eq 0 ]; then pass; else fail "TAVROK.RES holds $size bytes"; fi
    expect_whole_lines_in_the_fifo
fi

new_case printer_file_on_a_full_disk_keeps_whole_lines
copy_examples
for ((i = 0; i < 3000; i++)); do printf 'N5130.25,W00007.50\r\n'; done > many.txt
mkdir small
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=64k tmpfs small 2> /dev/null; then
    : > small/printer.out
    TAVROK_PRINTER="$CASE_DIR/small/printer.out" KEYS='\r' run_tavrok /I many.txt /P
    cp small/printer.out got.out
    umount small
    expect_status 1
    expect_contains out.txt "Out of paper in module TAVROK   at address 1390:0028"
    # ESC @ and the header, then listing lines: every line whole.
    size=$(stat -c %s got.out)
    if [ "$size" -gt 82 ] && [ $(((size - 82) % 80)) -eq 0 ]; then pass; else fail "the printer file holds $size bytes"; fi
else
    echo "skipped: no tmpfs can be mounted here"
fi

finish
