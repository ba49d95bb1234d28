#!/usr/bin/env bash
# The program among other programs: which stream gets a message that ends the run in each
# arrangement of standard output and standard error; a line for each record of a slow pipe as the
# record comes in, kept when a stop signal ends the wait for the next; and a reader that goes away
# ends the run quietly, as SIGPIPE ends any filter. Under Wine the slow pipe's cases alone run
# (the others need a terminal in tmux, flock, signals sent to the program or SIGPIPE).
source "$(dirname "$0")/lib.sh"
if on_linux; then
    command -v tmux > /dev/null || { echo "tmux is not installed"; exit 1; }
fi

# The first records of the examples, the second one cut short: the run ends with a fault after the
# first line.
past_end_input() { head -c 20 points.txt; printf 'N5000'; }

# Which stream gets the message, one row per arrangement:
#   name | environment | setup | arguments | streams | expected standard output | expected stderr
# streams: split (out.txt, err.txt), joined (both in out.txt), results (standard output is the
# results file OUT.RES that the arguments name), terminal (a tmux pane, err.txt beside it). The
# expected outputs are shell commands that print the bytes; "-" for none to compare. Every row ends
# with exit status 1.
if on_linux; then
while IFS='|' read -r name environment setup arguments streams expect_out expect_err; do
    [ -n "$name" ] || continue
    new_case "$name"
    copy_examples
    past_end_input > bad.txt
    eval "$setup"
    # shellcheck disable=SC2086
    case $streams in
        split) printf '\r' | bounded env $environment "$TAVROK_BIN" $arguments > out.txt 2> err.txt ;;
        joined) printf '\r' | bounded env $environment "$TAVROK_BIN" $arguments > out.txt 2>&1 ;;
        results) printf '\r' | bounded env $environment "$TAVROK_BIN" $arguments > OUT.RES 2> err.txt ;;
        terminal)
            start_line_in_tmux "env $environment $(bounded_command) '$TAVROK_BIN' $arguments 2> err.txt"
            wait_exit
            capture
            status=1 ;;
    esac
    [ "$streams" = terminal ] || status=$?
    expect_status 1
    out=out.txt
    [ "$streams" = results ] && out=OUT.RES
    [ "$streams" = terminal ] && out=screen.txt
    [ "$expect_out" = - ] || expect_same_file "$out" <(eval "$expect_out")
    [ "$expect_err" = - ] || expect_same_file err.txt <(eval "$expect_err")
done <<'TABLE'
stdout_and_stderr_files|||/I nosuch.txt|split|printf '\nInput File NOSUCH.TXT not found\n\n'|printf 'tavrok: Input File NOSUCH.TXT not found\n'
stderr_joined_to_stdout||rm FS-OS.DAT|/I points.txt|joined|printf '\nFS-OS.DAT not found.\n\n'|-
results_on_stdout|TAVROK_THREADS=x||/I points.txt /O /dev/stdout|split|printf ''|printf 'tavrok: TAVROK_THREADS="x" is not a whole number of threads from 1 to 1024\n'
stdout_is_the_locked_results_file||exec 5> OUT.RES; flock 5|/I points.txt /O out.res|results|printf ''|printf 'tavrok: Results file OUT.RES is in use by another run: it was left as it was\n'
printer_on_stdout|TAVROK_PRINTER=/dev/stdout||/I bad.txt /P|split|printf '\033@'; head -c 160 "$GOLDEN/example.res"|printf 'tavrok: record 2 (line 2 of BAD.TXT): N5000: Input past end of file in module TAVROK   at address 10A0:0112\n'
stdout_a_terminal|||/I nosuch.txt|terminal|printf '\nInput File NOSUCH.TXT not found\n\n'; blank_rows_after 3|printf ''
TABLE
exec 5>&-
fi

# The size of a file in bytes (0 while it is not there).
size_of() { stat -c %s "$1" 2> /dev/null || echo 0; }
# Waits (at most 10 s) until the file holds at least this many bytes; sets $took to how long that
# took, in milliseconds.
wait_for_bytes() {
    local start
    start=$(date +%s%N)
    wait_until 10 "$1 never held $2 bytes" test_size "$1" "$2"
    took=$((($(date +%s%N) - start) / 1000000))
}
test_size() { [ "$(size_of "$1")" -ge "$2" ]; }

# Each record's line reaches the results file and the printer while the writer of the pipe waits,
# well within the bound; the second record's line end comes without its LF. A stop signal during
# the wait for the third record keeps both lines, and ends the run by that signal. One row per
# thread count: the plain loop, and the main thread reading while others convert. Under Wine the
# pipe is standard input (a pipe of this system, which Windows calls cannot look into), without
# the printer (whose panel would read its key there), and the run ends with its writer.
for threads in 1 8; do
    new_case "lines_as_their_records_come_on_${threads}_threads"
    copy_examples
    mkfifo positions
    : > printer.out
    bound_ms=3000
    exec 3<> positions  # the writer's end, held open here while the program waits for more
    printf 'N5130.25,W00007.50\r\n' >&3
    if on_linux; then
        TAVROK_THREADS=$threads TAVROK_PRINTER="$CASE_DIR/printer.out" start_bounded "$TAVROK_BIN" \
            /I positions /O out.res /P < <(printf '\r') > out.txt 2> err.txt 3>&-
    else
        # The run's own shell holds no end of the FIFO, so that the input ends with the writer.
        (exec 3>&-; TAVROK_THREADS=$threads bounded "$TAVROK_BIN" /I /dev/stdin /O out.res \
            < positions > out.txt 2> err.txt) &
        runner=$!
    fi
    wait_for_bytes OUT.RES 160
    [ "$took" -lt "$bound_ms" ] && pass || fail "the first line took $took ms"
    printf 'N5707.50,W00406.25\r' >&3
    wait_for_bytes OUT.RES 240
    [ "$took" -lt "$bound_ms" ] && pass || fail "the second line took $took ms"
    if on_linux; then
        wait_for_bytes printer.out 242
        [ "$took" -lt "$bound_ms" ] && pass || fail "the printer's second line took $took ms"
        wait_until 15 "the run never waited for the third record" asleep "$pid"
        kill -TERM "$pid"
        end_bounded
        exec 3>&-
        expect_status 143
        expect_same_file printer.out <(printf '\033@'; head -c 240 "$GOLDEN/example.res")
    else
        # The third record comes after the lines of the first two are out, and the input ends.
        printf '\nN5000,E00130\r\n' >&3
        wait_for_bytes OUT.RES 320
        [ "$took" -lt "$bound_ms" ] && pass || fail "the third line took $took ms"
        exec 3>&-
        end_bounded
        expect_status 0
    fi
    if on_linux; then
        expect_same_file OUT.RES <(head -c 240 "$GOLDEN/example.res")
    else
        expect_same_file OUT.RES <(head -c 320 "$GOLDEN/example.res")
    fi
done

if on_linux; then
# A reader of the results that goes away ends the run by SIGPIPE, with nothing on standard error.
new_case reader_of_the_results_goes_away
copy_examples
for ((i = 0; i < 1000; i++)); do cat points.txt; done > large.txt
bounded "$TAVROK_BIN" /I large.txt /O /dev/stdout < /dev/null 2> err.txt | head -1 > head.txt
status=${PIPESTATUS[0]}
expect_status 141
expect_file_text err.txt ''
expect_same_file head.txt <(head -c 80 "$GOLDEN/example.res")

# So does a reader of the printed screen that has gone before the run ends; the results file is
# whole. (The FIFO is held open here until the program has opened it, so the order is certain; the
# run's own shell holds no end of it.)
new_case reader_of_the_screen_goes_away
copy_examples
mkfifo screen positions
exec 4<> screen
(exec 4<&-; bounded "$TAVROK_BIN" /I positions /O out.res < /dev/null > screen 2> err.txt) &
runner=$!
wait_until 15 "the program never started" find_program "$runner"
pid=$found_program
exec 4<&-
cat points.txt > positions
end_bounded
expect_status 141
expect_file_text err.txt ''
expect_same_file OUT.RES "$GOLDEN/example.res"

fi

finish
