#!/usr/bin/env bash
# A stop signal ends every kind of wait at once: for a key, for a stalled printer, for a results
# reader that takes nothing, for an input that gives nothing more. And a batch on many threads
# stopped by SIGTERM at any moment ends by that signal with no sanitizer report (the tsan preset
# runs this script: a report there ends the run with the sanitizer's status instead).
source "$(dirname "$0")/lib.sh"

# The longest a stop may take, from the signal to the end of the process: generous for a loaded
# machine and a sanitizer build, and well below the half second a wait used to sleep between its
# looks for a signal.
bound_ms=300

# Sends SIGTERM to the program and waits for its end (at most 10 s); the milliseconds from the
# signal to the end go to $stop_ms (to within the 20 ms of a look), the status to $status.
stop_and_time() {
    local t0 t1
    t0=$EPOCHREALTIME
    kill -TERM "$pid"
    expect_end_within 10 "still running 10 s after SIGTERM"
    t1=$EPOCHREALTIME
    end_bounded
    stop_ms=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%d", (b - a) * 1000 }')
}

# A batch input of a million records (16 MB), for the runs that are stopped part-way: long
# enough on one CPU to be found running and stopped.
new_case input
for ((i = 0; i < 200; i++)); do cat "$EXAMPLES/points.txt"; done > chunk.txt
for ((i = 0; i < 500; i++)); do cat chunk.txt; done > large.txt
rm chunk.txt
# Named from the case folders beside this one, never by its full path: the switch rule finds /P,
# /O or /I inside a path, and the folder the tests run in may hold one.
large=../input/large.txt

# Each wait, twice: the program in it (its main thread asleep), then SIGTERM.
for wait in key printer results input; do
    for try in 1 2; do
        new_case "stop_while_waiting_for_${wait}_$try"
        copy_examples
        case $wait in
            key)  # keys from a FIFO that gives none
                mkfifo keys.fifo
                sleep 600 <> keys.fifo & holder=$!
                start_bounded "$TAVROK_BIN" < keys.fifo > out.txt 2> err.txt ;;
            printer)  # a printer that takes no more once its FIFO is full
                mkfifo printer.fifo
                sleep 600 <> printer.fifo & holder=$!
                TAVROK_PRINTER="$CASE_DIR/printer.fifo" start_bounded "$TAVROK_BIN" /I "$large" /P \
                    <<< $'\r' > out.txt 2> err.txt ;;
            results)  # a results file that is a FIFO nobody reads
                mkfifo OUT.RES
                sleep 600 <> OUT.RES & holder=$!
                start_bounded "$TAVROK_BIN" /I "$large" /O out.res < /dev/null > out.txt 2> err.txt ;;
            input)  # an input FIFO that has given one record and then nothing
                mkfifo in.fifo
                sleep 600 <> in.fifo & holder=$!
                printf 'N5130.25,W00007.50\r\n' > in.fifo
                start_bounded "$TAVROK_BIN" /I in.fifo < /dev/null > out.txt 2> err.txt ;;
        esac
        if [ -n "$pid" ] && wait_until 10 "the run never came to its wait" asleep "$pid"; then
            stop_and_time
            expect_status 143
            if [ "$stop_ms" -lt "$bound_ms" ]; then pass; else
                fail "the run took $stop_ms ms to end after SIGTERM (bound $bound_ms ms)"
            fi
        else
            [ -n "$pid" ] && kill -KILL "$pid"
            end_bounded
        fi
        kill "$holder"
        wait "$holder" 2>/dev/null
    done
done

# A batch on four threads, stopped at six moments of its run: each ends by the signal, whole lines
# in its results (under ThreadSanitizer, with no report).
results_past() { [ "$(stat -c %s TAVROK.RES 2>/dev/null || echo 0)" -gt "$1" ]; }
for moment in 1 2 3 4 5 6; do
    new_case "stop_a_threaded_batch_$moment"
    copy_examples
    # One CPU for all the threads, so that the run lasts long enough to be stopped part-way; its
    # process is found before the program starts (a busy machine may let the run end before the
    # test looks for it).
    TAVROK_THREADS=4 start_bounded_stopped taskset -c 0 "$TAVROK_BIN" /I "$large" < /dev/null \
        > out.txt 2> err.txt
    resume_bounded
    wait_until 30 "the run never wrote $((moment * 65536)) bytes" results_past $((moment * 65536))
    stop_and_time
    expect_status 143
    if [ "$(tail -c 2 TAVROK.RES | od -An -c | tr -d ' ')" = '\r\n' ]; then pass; else
        fail "TAVROK.RES ends inside a line"
    fi
done
rm -f "$large"

finish
