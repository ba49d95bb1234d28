#!/usr/bin/env bash
# Batch runs in pipelines: an input that is not a regular file (standard input, a FIFO, a
# process substitution), the results file on standard output, and file names that are not ASCII.
source "$(dirname "$0")/lib.sh"

# Runs the program on the FIFO `positions` and, once it waits for a writer, writes the file into
# the FIFO; $status is the run's.
run_with_late_writer() {
    start_bounded "$TAVROK_BIN" /I positions < /dev/null > out.txt 2> err.txt || return 1
    wait_until 15 "the run never waited for the FIFO's writer" asleep "$pid"
    bounded sh -c 'cat "$1" > "$2"' sh "$1" positions
    end_bounded
}

new_case standard_input_from_a_pipe
copy_examples
cat points.txt | bounded "$TAVROK_BIN" /I /dev/stdin > out.txt 2> err.txt
status=$?
expect_status 0
expect_same_file TAVROK.RES "$GOLDEN/example.res"
expect_contains out.txt "Processing  /DEV/STDIN"

new_case standard_input_from_a_file
copy_examples
bounded "$TAVROK_BIN" /I /dev/stdin /O out.res < points.txt > out.txt 2> err.txt
status=$?
expect_status 0
expect_same_file OUT.RES "$GOLDEN/example.res"

new_case fifo_whose_writer_comes_late
copy_examples
mkfifo positions
run_with_late_writer points.txt
expect_status 0
expect_same_file TAVROK.RES "$GOLDEN/example.res"
[ -p positions ] && pass || fail "the FIFO is gone"

new_case process_substitution
copy_examples
bounded "$TAVROK_BIN" /I <(cat points.txt) /O out.res < /dev/null > out.txt 2> err.txt
status=$?
expect_status 0
expect_same_file OUT.RES "$GOLDEN/example.res"

# Standard input that holds no byte is not found, like an empty file, and nothing is created.
new_case empty_standard_input
copy_examples
bounded "$TAVROK_BIN" /I /dev/stdin < /dev/null > out.txt 2> err.txt
status=$?
expect_status 1
expect_file_text out.txt '\nInput File /DEV/STDIN not found\n\n'
expect_no_file TAVROK.RES
[ -e /dev/stdin ] && pass || fail "/dev/stdin was deleted"

# An empty file behind a symbolic link (as behind /dev/stdin, when standard input is an empty
# file) is not found, and neither the file nor the link is deleted. (The case is made with a link
# of its own: deleting through /dev/stdin would take it from the whole machine.)
new_case empty_file_behind_a_link
copy_examples
: > empty.txt
ln -s empty.txt LINK.TXT
bounded "$TAVROK_BIN" /I link.txt < /dev/null > out.txt 2> err.txt
status=$?
expect_status 1
expect_file_text out.txt '\nInput File LINK.TXT not found\n\n'
[ -f empty.txt ] && pass || fail "empty.txt was deleted"
[ -L LINK.TXT ] && pass || fail "the link was deleted"

new_case fifo_that_ends_at_once_is_not_found_and_stays
copy_examples
mkfifo positions
run_with_late_writer /dev/null
expect_status 1
expect_file_text out.txt '\nInput File POSITIONS not found\n\n'
[ -p positions ] && pass || fail "the FIFO was deleted"
expect_no_file TAVROK.RES

new_case folder
copy_examples
mkdir data
bounded "$TAVROK_BIN" /I data < /dev/null > out.txt 2> err.txt
status=$?
expect_status 1
expect_file_text out.txt '\nInput File DATA is a folder, not a file\n\n'
[ -d data ] && pass || fail "the folder is gone"
expect_no_file TAVROK.RES

# The wait for a FIFO's writer is ended by a stop signal, before anything is created.
new_case stop_signal_while_waiting_for_a_writer
copy_examples
mkfifo positions
start_bounded "$TAVROK_BIN" /I positions < /dev/null > out.txt 2> err.txt
wait_until 15 "the run never waited for the FIFO's writer" asleep "$pid"
kill -TERM "$pid"
expect_end_within 5 "the run did not end soon after SIGTERM"
end_bounded
expect_status 143
expect_no_file TAVROK.RES

# The results file on standard output gets the results alone: the screen is not printed after them.
new_case results_on_standard_output
copy_examples
bounded "$TAVROK_BIN" /I points.txt /O /dev/stdout < /dev/null | cat > out.res
expect_same_file out.res "$GOLDEN/example.res"

new_case results_file_that_standard_output_goes_to
copy_examples
bounded "$TAVROK_BIN" /I points.txt /O out.res < /dev/null > OUT.RES 2> err.txt
status=$?
expect_status 0
expect_same_file OUT.RES "$GOLDEN/example.res"

new_case whole_pipeline
copy_examples
cat points.txt | bounded "$TAVROK_BIN" /I /dev/stdin /O /dev/stdout | iconv -f CP437 -t UTF-8 > out.txt
iconv -f CP437 -t UTF-8 "$GOLDEN/example.res" > expected.txt
expect_same_file out.txt expected.txt

# With the results on standard output, the fatal report's line goes to standard error; the lines
# listed before the fault stay listed.
new_case fault_with_results_on_standard_output
copy_examples
printf 'N5130.25,W00007.50\r\nN5707.50,W00406.25\r\nN5000' |
    bounded "$TAVROK_BIN" /I /dev/stdin /O /dev/stdout > out.res 2> err.txt
status=$?
expect_status 1
expect_file_text err.txt 'tavrok: record 3 (line 3 of /DEV/STDIN): N5000: Input past end of file in module TAVROK   at address 10A0:0112\n'
head -c 240 "$GOLDEN/example.res" > expected.res
expect_same_file out.res expected.res

# Names that are not ASCII show as their code page 437 characters (the screen is printed as UTF-8
# here), "?" where there is none; the file on disk is found as named.
new_case names_that_are_not_ascii
copy_examples
cp points.txt café.txt
bounded "$TAVROK_BIN" /I café.txt /O résumé.res < /dev/null > out.txt 2> err.txt
status=$?
expect_status 0
expect_contains out.txt "Processing  CAFé.TXT"
expect_contains out.txt "to  RéSUMé.RES"
expect_same_file RéSUMé.RES "$GOLDEN/example.res"
bounded "$TAVROK_BIN" /I "naïve✓.txt" < /dev/null > out.txt 2> err.txt
expect_file_text out.txt '\nInput File NAïVE?.TXT not found\n\n'
bounded "$TAVROK_BIN" /I "$(printf 'bad\377.txt')" < /dev/null > out.txt 2> err.txt
expect_file_text out.txt '\nInput File BAD?.TXT not found\n\n'

finish
