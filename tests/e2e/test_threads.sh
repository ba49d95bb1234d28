#!/usr/bin/env bash
# Batch runs on many threads give what one thread gives, byte for byte: the results file, the
# printer stream, the final screen and the exit status, also when a record fails or a stop signal
# ends the run. TAVROK_THREADS picks the count; a value that is no count ends the run at start.
source "$(dirname "$0")/lib.sh"

# The example positions repeated until the file is well past the 64 KiB that stay on one thread.
repeats=1000
large_points() {
    local i
    for ((i = 0; i < repeats; i++)); do cat "$EXAMPLES/points.txt"; done > large.txt
}

# Runs tavrok once with TAVROK_THREADS=1 and once with many threads (in folders one/ and many/),
# the same arguments and keys, and expects every file they leave and their exit status to match.
run_both_ways() {
    local way threads
    for way in one many; do
        threads=1
        [ "$way" = many ] && threads=64
        mkdir -p "$way"
        cp FS-OS.DAT ./*.txt "$way/"
        printf '' > "$way/printer.out"
        (cd "$way" && TAVROK_THREADS=$threads TAVROK_PRINTER="$CASE_DIR/$way/printer.out" run_tavrok "$@" && echo "$status" > status)
    done
    expect_same_file one/status many/status
    status=$(cat one/status)
    for file in one/*; do
        expect_same_file "$file" "many/${file#one/}"
    done
}

new_case not_a_count_of_threads
copy_examples
for value in 0 1025 abc -2 " 4" 2.5; do
    TAVROK_THREADS=$value run_tavrok /I points.txt
    expect_status 1
    expect_file_text out.txt '\nTAVROK_THREADS="%s" is not a whole number of threads from 1 to 1024\n\n' "$value"
    expect_no_file TAVROK.RES
done

new_case example_on_many_threads_is_the_golden_file
copy_examples
large_points
mv large.txt points.txt
run_both_ways /I points.txt
expect_status 0
for ((i = 0; i < repeats; i++)); do tail -c +81 "$GOLDEN/example.res"; done > body.res
{ head -c 80 "$GOLDEN/example.res"; cat body.res; } > expected.res
expect_same_file one/TAVROK.RES expected.res
expect_same_file one/out.txt "$GOLDEN/batch_screen.txt"

new_case printer_and_results_file
copy_examples
large_points
KEYS='\r' run_both_ways /I large.txt /O both.res /P
expect_status 0
expect_same_file one/printer.out <(printf '\033@'; tr -d '\f' < one/BOTH.RES; printf '\f')

# A failing record part-way: the lines before it, the same report at the same address.
while IFS='|' read -r name record report; do
    [ -n "$name" ] || continue
    new_case "$name"
    copy_examples
    large_points
    { head -n 2000 large.txt; printf "$record"; cat large.txt; } > bad.txt
    rm large.txt
    run_both_ways /I bad.txt
    expect_status 1
    expect_contains one/out.txt "$report"
done <<'TABLE'
overflow_in_the_number_rule|N1D400,W00007.50\r\n|Overflow in module TAVROK   at address 10A0:0031
overflow_in_the_projection|N5130,W1E70\r\n|Overflow in module TAVROK   at address 12D0:0064
type_mismatch|N5130.5%%,W00007.50\r\n|Type mismatch in module TAVROK   at address 10A0:0047
TABLE

new_case past_end_of_a_large_file
copy_examples
large_points
printf 'N5130.25\r\n' >> large.txt
run_both_ways /I large.txt
expect_status 1
expect_contains one/out.txt "Input past end of file in module TAVROK   at address 10A0:0112"

new_case ctrl_z_and_line_ends_of_every_kind
copy_examples
large_points
tr '\n' '\r' < large.txt > cr_only.txt
tr -d '\r' < large.txt > lf_only.txt
{ cat large.txt; printf '\032N1D400,W0\r\n'; cat large.txt; } > ctrl_z.txt
{ cat large.txt; printf '"N51\r\n30.25",W7.5\r\n'; cat large.txt; } > quoted.txt
rm large.txt
for input in cr_only lf_only ctrl_z quoted; do
    rm -rf one many
    run_both_ways /I "$input.txt" /O "$input.res"
done

# A regular file is read in chunks by many threads: seams that fall inside a quoted field longer
# than a thread reads past its chunk, records out of step with the lines from the first line on
# (no chunk's reading is the true one), and a field of megabytes with no separator at the end.
new_case chunk_seams_that_do_not_hold
copy_examples
large_points
{ cat large.txt; printf '"N51'; for ((i = 0; i < 40000; i++)); do printf 'quoted line %05d\r\n' "$i"; done
  printf '30",W7.5\r\n'; cat large.txt; } > long_quote.txt
{ printf 'N5130\r\n'; cat large.txt; } > out_of_step.txt
{ cat large.txt; printf 'N5130,W'; head -c 3000000 /dev/zero | tr '\0' '7'; } > long_field.txt
rm large.txt
for input in long_quote out_of_step long_field; do
    rm -rf one many
    run_both_ways /I "$input.txt" /O "$input.res"
done

# A pipe on many threads: a thread of its own reads while the others convert, and the results, the
# screen and the exit status are those of one thread, with a failing record part-way too.
new_case pipes_on_many_threads
copy_examples
large_points
{ head -n 2000 large.txt; printf 'N5130,W1E70\r\n'; cat large.txt; } > bad.txt
for input in large bad; do
    for way in one many; do
        threads=1
        [ "$way" = many ] && threads=8
        mkdir "$input-$way"
        cp FS-OS.DAT "$input-$way/"
        (cd "$input-$way" && cat "../$input.txt" | TAVROK_THREADS=$threads bounded "$TAVROK_BIN" \
             /I /dev/stdin /O out.res > out.txt 2>&1
         echo "${PIPESTATUS[1]}" > status)
        expect_no_sanitizer_report "$(cat "$input-$way/status")"
    done
    for file in status OUT.RES out.txt; do
        expect_same_file "$input-one/$file" "$input-many/$file"
    done
done
expect_file_text large-one/status '0\n'
expect_file_text bad-one/status '1\n'
expect_contains bad-one/out.txt "Overflow in module TAVROK   at address 12D0:0064"
rm -f large.txt bad.txt

# A pipe on many threads gives the bytes of one thread however its writer writes: a byte at a
# time, a mebibyte at a time, and with a pause in the middle of a record, during which every line
# before that record is in the results file.
new_case pipes_fed_every_way
copy_examples
large_points
head -c 40000 large.txt > small.txt
TAVROK_THREADS=1 bounded "$TAVROK_BIN" /I large.txt /O large.res > /dev/null 2>&1 < /dev/null
TAVROK_THREADS=1 bounded "$TAVROK_BIN" /I small.txt /O small.res > /dev/null 2>&1 < /dev/null
# Before the pause: 1000 whole records and half of the next.
before=$(head -n 1000 large.txt | wc -c)
lines_in() { [ "$(wc -l 2>/dev/null < "$1" || echo 0)" -ge "$2" ]; }
for way in bytes mebibytes pause; do
    rm -f OUT.RES
    case $way in
        bytes) dd if=small.txt bs=1 status=none |
                   TAVROK_THREADS=8 bounded "$TAVROK_BIN" /I /dev/stdin /O out.res > out.txt 2>&1
               expected=SMALL.RES ;;
        mebibytes) dd if=large.txt bs=1M iflag=fullblock status=none |
                       TAVROK_THREADS=8 bounded "$TAVROK_BIN" /I /dev/stdin /O out.res > out.txt 2>&1
                   expected=LARGE.RES ;;
        pause) { head -c $((before + 7)) large.txt
                 wait_until 20 "the lines before the pause never came" lines_in OUT.RES 1001
                 tail -c +$((before + 8)) large.txt; } |
                   TAVROK_THREADS=8 bounded "$TAVROK_BIN" /I /dev/stdin /O out.res > out.txt 2>&1
               expected=LARGE.RES ;;
    esac
    expect_same_file OUT.RES "$expected"
done
rm -f large.txt small.txt

# A results file that reaches the file-size limit part-way keeps the same whole lines on many
# threads, and the run ends with the same report.
new_case file_size_limit_on_many_threads
copy_examples
large_points
for way in one many; do
    threads=1
    [ "$way" = many ] && threads=8
    mkdir "$way"
    cp FS-OS.DAT large.txt "$way/"
    (cd "$way" && ulimit -f 300 && TAVROK_THREADS=$threads "$TAVROK_BIN" /I large.txt > out.txt 2>&1 < /dev/null
     echo $? > status)
done
expect_same_file one/status many/status
expect_same_file one/TAVROK.RES many/TAVROK.RES
expect_same_file one/out.txt many/out.txt
expect_contains one/out.txt "Disk full in module TAVROK   at address 1350:0028"
rm -rf one/large.txt many/large.txt large.txt

# A stop signal ends a run on many threads after whole lines only, a prefix of the full run's.
new_case stop_signal_keeps_whole_lines
copy_examples
for ((i = 0; i < 200; i++)); do cat "$EXAMPLES/points.txt"; done > chunk.txt
# A million records: long enough on one CPU to be found running before it ends.
for ((i = 0; i < 500; i++)); do cat chunk.txt; done > huge.txt
rm chunk.txt
TAVROK_THREADS=1 bounded "$TAVROK_BIN" /I huge.txt /O full.res > /dev/null 2>&1 < /dev/null
# One CPU for all the threads, at the lowest priority, so that the run lasts long enough to be
# stopped part-way; its process is found before the program starts, so that a run that ends
# before a busy machine lets the test look is not taken for one that never started.
TAVROK_THREADS=8 start_bounded_stopped nice -n 19 taskset -c 0 "$TAVROK_BIN" /I huge.txt \
    > out.txt 2>&1 < /dev/null
resume_bounded
results_past() { [ "$(stat -c %s TAVROK.RES 2>/dev/null || echo 0)" -gt "$1" ]; }
wait_until 30 "the run never wrote 300000 bytes" results_past 300000
kill -TERM "$pid" 2>/dev/null
expect_end_within 10 "still running 10 s after SIGTERM"
end_bounded
expect_status 143
size=$(stat -c %s TAVROK.RES)
full=$(stat -c %s FULL.RES)
if [ "$size" -lt "$full" ]; then pass; else fail "the run was not stopped part-way ($size of $full bytes)"; fi
if [ "$(tail -c 2 TAVROK.RES | od -An -c | tr -d ' ')" = '\r\n' ]; then pass; else fail "TAVROK.RES ends inside a line"; fi
if cmp -s -n "$size" TAVROK.RES FULL.RES; then pass; else fail "TAVROK.RES is not a prefix of the full run's"; fi
rm -f huge.txt FULL.RES TAVROK.RES

finish
