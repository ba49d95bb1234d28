#!/usr/bin/env bash
# A batch run that ends through the fatal error report names the record it ended at on standard
# error, once: its number, the line of the input it begins on and its texts, folded into the
# report's line where standard error gets that, and on a line of its own after the screen where
# the screen shows the report. The screen's report stays as it is.
source "$(dirname "$0")/lib.sh"

good='N5130.25,W00007.50\r\n'

# Positions enough for every thread, with the record $2 put in at record $1 (1 = first; 0 =
# after the last), into $3.
positions_with() {
    awk -v at="$1" -v bad="$2" -v n=200000 'BEGIN {
        for (i = 1; i <= n; i++) {
            if (i == at) printf "%s\r\n", bad; else printf "N5130.25,W00007.50\r\n";
        }
        if (at == 0) printf "%s\r\n", bad;
    }' > "$3"
}

new_case folded_into_the_report_line
copy_examples
printf "$good$good"'N5130,W1E70\r\n' > p.txt
run_tavrok /I p.txt
expect_status 1
expect_file_text err.txt 'tavrok: record 3 (line 3 of P.TXT): N5130,W1E70: Overflow in module TAVROK   at address 12D0:0064\n'
# The screen's report is as it always was.
expect_contains out.txt "Overflow in module TAVROK   at address 12D0:0064"
if grep -q record out.txt; then fail "the screen names the record"; else pass; fi

new_case bytes_that_do_not_print_are_escaped
copy_examples
printf "$good"'"N51\r\n\t30\\",W7.5%%\r\n' > p.txt
run_tavrok /I p.txt
expect_status 1
expect_file_text err.txt 'tavrok: record 2 (line 2 of P.TXT): N51\\r\\n\\t30\\\\,W7.5%%: Type mismatch in module TAVROK   at address 10A0:0047\n'

# The first, a middle and the last record, on one thread and on every core, from a file and from a
# pipe: the same line, and the lines before it listed.
for place in 1 100001 0; do
    for threads in 1 all; do
        for way in file pipe; do
            new_case "fault_at_${place}_on_${threads}_threads_from_a_$way"
            copy_examples
            positions_with "$place" 'N5130,"W1E70"' big.txt
            number=$place line=$place
            [ "$place" -eq 0 ] && number=200001 line=200001
            env_threads=()
            [ "$threads" = 1 ] && env_threads=(TAVROK_THREADS=1)
            if [ "$way" = file ]; then
                name=BIG.TXT
                printf '' | bounded env -u TAVROK_THREADS "${env_threads[@]}" "$TAVROK_BIN" /I big.txt > out.txt 2> err.txt
                status=$?
            else
                name=/DEV/STDIN
                bounded env -u TAVROK_THREADS "${env_threads[@]}" "$TAVROK_BIN" /I /dev/stdin < <(cat big.txt) > out.txt 2> err.txt
                status=$?
            fi
            expect_no_sanitizer_report "$status"
            expect_status 1
            expect_file_text err.txt "tavrok: record $number (line $line of $name): N5130,W1E70: Overflow in module TAVROK   at address 12D0:0064\n"
            listed=$(($(wc -l < TAVROK.RES) - 1))
            if [ "$listed" -eq $((number - 1)) ]; then pass; else
                fail "$listed lines listed before record $number"
            fi
        done
    done
done

new_case standard_error_is_the_screen_file
copy_examples
printf "$good"'N1D400,W0\r\n' > p.txt
printf '' | bounded "$TAVROK_BIN" /I p.txt > log 2>&1
status=$?
expect_no_sanitizer_report "$status"
expect_status 1
# The screen with its report, then the record's line once, after it.
expect_contains log "Overflow in module TAVROK   at address 10A0:0031"
last=$(tail -n 1 log)
if [ "$last" = "tavrok: record 2 (line 2 of P.TXT): N1D400,W0: Overflow" ]; then pass; else
    fail "the log ends with |$last|"
fi

if [ "$(grep -c 'record 2' log)" -eq 1 ]; then pass; else fail "the record is named more than once"; fi

# A terminal in tmux: the Linux build only.
if on_linux; then
    new_case after_the_terminal_is_given_back
    copy_examples
    printf "$good$good"'N5130,W1E70\r\n' > p.txt
    start_in_tmux /I p.txt
    answer_report
    wait_exit
    expect_status 1
    expect_terminal_restored
    capture
    expect_contains screen.txt "Overflow in module TAVROK   at address 12D0:0064"
    expect_contains screen.txt "tavrok: record 3 (line 3 of P.TXT): N5130,W1E70: Overflow"
    if [ "$(grep -c 'record 3' screen.txt)" -eq 1 ]; then pass; else fail "the record is named more than once"; fi
fi

# Ctrl+C among keys from a file ends the run like a message: standard error says so.
new_case break_among_keys_from_a_file
copy_examples
KEYS='51 3\003' run_tavrok /O
expect_status 1
expect_file_text err.txt 'tavrok: *Break*\n'
expect_contains out.txt "51 3*Break*"

# An interactive run names no record.
new_case no_record_for_typed_positions
copy_examples
KEYS='4\r' run_tavrok
expect_status 1
expect_file_text err.txt 'tavrok: Input past end of file in module TAVROK   at address 11C4:0024\n'

finish
