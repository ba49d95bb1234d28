#!/usr/bin/env bash
# The program's own standard streams as the shell hands them over. The results file and the printer
# on standard output (/O /dev/stdout, TAVROK_PRINTER=/dev/stdout) are written through descriptor 1
# where it stands: after what `>>` kept, and in `> log 2>&1` in order with what goes to standard
# error, nothing overwritten; one that is closed or open for reading only is refused before anything
# is written. /I /dev/stdin reads descriptor 0 from where it stands, also on many threads, also a
# pipe that another user made.
source "$(dirname "$0")/lib.sh"
export TERM=dumb

# The first record of the examples, then one cut short: the run ends through the report after the
# first line.
past_end_input() { head -c 20 points.txt; printf 'N5000'; }

# Fails unless the file holds exactly one line that begins with "tavrok: " and holds every text
# given (such as the report's message and " in module TAVROK": the line may gain more words).
expect_told_line() {
    local file=$1 text
    shift
    if [ "$(wc -l < "$file")" -ne 1 ] || [ "$(tail -c 1 "$file" | od -An -c | tr -d ' ')" != '\n' ] ||
        ! grep -q '^tavrok: ' "$file"; then
        fail "$file is not one line told by the program: $(cat -A "$file" | head -5)"
        return
    fi
    for text in "$@"; do
        grep -qF -- "$text" "$file" || { fail "$file lacks: $text"; return; }
    done
    pass
}

# Fails unless the file holds the bytes of PREFIX, the first AFTER lines of LISTING, one line told
# by the program that holds the texts given, and the rest of LISTING: a listing on standard output
# with standard error in the same file. AFTER "-": the prefix and the listing alone.
expect_listing_with_told_line() {
    local file=$1 prefix=$2 listing=$3 after=$4 head_size tail_size size
    shift 4
    if [ "$after" = - ]; then
        expect_same_file "$file" <(printf "$prefix"; cat "$listing")
        return
    fi
    { printf "$prefix"; head -n "$after" "$listing"; } > expected.head
    tail -n +"$((after + 1))" "$listing" > expected.tail
    head_size=$(stat -c %s expected.head)
    tail_size=$(stat -c %s expected.tail)
    size=$(stat -c %s "$file")
    if [ "$size" -le $((head_size + tail_size)) ] || ! cmp -s -n "$head_size" "$file" expected.head ||
        ! cmp -s <(tail -c "$tail_size" "$file") expected.tail; then
        fail "$file is not the listing with one line told after its line $after:"
        cat -A "$file" | head -20
        return
    fi
    tail -c +"$((head_size + 1))" "$file" | head -c "$((size - head_size - tail_size))" > told.txt
    expect_told_line told.txt "$@"
}

# The three runs, each with the results on standard output:
#   kind | environment | arguments | listing expected (a file of the case) | exit status |
#   lines of the listing before the line told on standard error ("-": none is told) | what it holds
# (texts separated by ";").
runs='good||/I points.txt /O /dev/stdout|GOOD.RES|0|-|
report||/I short.txt /O /dev/stdout|SHORT.RES|1|2|Input past end of file; in module TAVROK
gps|TAVROK_DATUM=WGS84|/I gps.txt /O /dev/stdout|GPS.RES|0|1|WGS84'

# The runs' inputs and their listings as the same runs write them to a results file of their own.
make_inputs() {
    copy_examples
    past_end_input > short.txt
    head -n 4 points.txt > gps.txt
    printf '' | bounded "$TAVROK_BIN" /I points.txt /O good.res > /dev/null 2>&1
    printf '' | bounded "$TAVROK_BIN" /I short.txt /O short.res > /dev/null 2>&1
    printf '' | TAVROK_DATUM=WGS84 bounded "$TAVROK_BIN" /I gps.txt /O gps.res > /dev/null 2>&1
    expect_same_file GOOD.RES "$GOLDEN/example.res"
    expect_same_file SHORT.RES <(head -c 160 "$GOLDEN/example.res")
}

# One run of a kind, its standard streams arranged by the redirection after it (see below).
run() {
    # shellcheck disable=SC2086
    printf '' | bounded env $environment "$TAVROK_BIN" $arguments
}

# The redirections, each with every run:
#   name : what log holds before the run : what of it the redirection keeps (both printf formats) :
#   the redirection of the run : how it comes out: split (the listing in log after what was kept,
#   the told line in err.txt), joined (both in log, in order), refused (exit status 1, the message
#   below on standard error, log as it was)
while IFS=':' read -r name before kept redirection streams message; do
    [ -n "$name" ] || continue
    while IFS='|' read -r kind environment arguments listing expected_status after told; do
        new_case "${name}_${kind}"
        make_inputs
        printf "$before" > log
        : > err.txt
        names_before=$(ls)
        eval "run $redirection; status=\${PIPESTATUS[0]}"
        IFS=';' read -r -a texts <<< "$told"
        case $streams in
            split)
                expect_status "$expected_status"
                expect_same_file log <(printf "$kept"; cat "$listing")
                if [ "$after" = - ]; then expect_file_text err.txt ''; else
                    expect_told_line err.txt "${texts[@]}"
                fi ;;
            joined)
                expect_status "$expected_status"
                expect_listing_with_told_line log "$kept" "$listing" "$after" "${texts[@]}" ;;
            refused)
                expect_status 1
                expect_file_text err.txt 'tavrok: Results file /DEV/STDOUT is standard output, which is %s: nothing was written\n' "$message"
                expect_file_text log "$kept"
                [ "$(ls)" = "$names_before" ] && pass || fail "the run made or removed a file: $(ls)" ;;
        esac
    done <<< "$runs"
done <<'TABLE'
emptied:earlier\r\n::> log 2> err.txt:split
appended:kept\r\n:kept\r\n:>> log 2> err.txt:split
joined:earlier\r\n::> log 2>&1:joined
appended_joined:kept\r\n:kept\r\n:>> log 2>&1:joined
pipe:::2> err.txt | cat > log:split
closed:kept\r\n:kept\r\n:>&- 2> err.txt:refused:closed
read_only:kept\r\n:kept\r\n:1< log 2> err.txt:refused:not open for writing
TABLE

# Standard output is locked against a second run as a results file is, and let go when the run
# ends, although the shell still holds the same open file.
new_case standard_output_is_locked_for_the_run
make_inputs
printf 'kept\r\n' > log
exec 5>> log
flock 5
arguments="/I points.txt /O /dev/stdout" environment=""
run >> log 2> err.txt
status=$?
exec 5>&-
expect_status 1
expect_file_text err.txt 'tavrok: Results file /DEV/STDOUT is in use by another run: it was left as it was\n'
expect_file_text log 'kept\r\n'
{
    run
    status=$?
    flock -n -x log true && echo unlocked > lock.txt
} >> log 2> err.txt
expect_status 0
expect_file_text lock.txt 'unlocked\n'
expect_same_file log <(printf 'kept\r\n'; cat "$GOLDEN/example.res")

# Standard output that is the batch input is refused, as any results file that is.
new_case standard_output_that_is_the_input
make_inputs
cp points.txt points.before
arguments="/I points.txt /O /dev/stdout" environment=""
run >> points.txt 2> err.txt
status=$?
expect_status 1
expect_file_text err.txt 'tavrok: Results file /DEV/STDOUT is the input file POINTS.TXT: nothing was written\n'
expect_same_file points.txt points.before

# The printer on standard output: after what was there, in order with the report in one file.
new_case printer_on_standard_output
make_inputs
printf 'kept\r\n' > log
printf '\r' | TAVROK_PRINTER=/dev/stdout bounded "$TAVROK_BIN" /I points.txt /P >> log 2> err.txt
status=$?
expect_status 0
expect_same_file log <(printf 'kept\r\n\033@'; cat "$GOLDEN/example.res"; printf '\f')
printf '\r' | TAVROK_PRINTER=/dev/stdout bounded "$TAVROK_BIN" /I short.txt /P > log 2>&1
status=$?
expect_status 1
{ printf '\033@'; cat SHORT.RES; } > printed.txt
expect_listing_with_told_line log '' printed.txt 2 "Input past end of file" " in module TAVROK"

# /I /dev/stdin reads descriptor 0 from where it stands: a regular file from its offset, on one
# thread and in chunks on many (the rest is past the 64 KiB of one thread), as the same bytes in a
# file of their own give; with nothing left it is not found, and nothing is deleted.
new_case standard_input_from_where_it_stands
make_inputs
for ((i = 0; i < 1000; i++)); do cat points.txt; done > big.txt
skip=$((158 * 300 + 7))  # in the middle of a record
tail -c +$((skip + 1)) big.txt > rest.txt
TAVROK_THREADS=1 bounded "$TAVROK_BIN" /I rest.txt /O rest.res < /dev/null > /dev/null
for threads in 1 8; do
    {
        head -c "$skip" > /dev/null
        TAVROK_THREADS=$threads bounded "$TAVROK_BIN" /I /dev/stdin /O got.res > /dev/null
        status=$?
        # The run leaves descriptor 0 at the end of the file, as any filter that reads it all.
        left=$(wc -c)
    } < big.txt
    expect_status 0
    expect_same_file GOT.RES REST.RES
    if [ "$left" -eq 0 ]; then pass; else fail "$left bytes left after the run on $threads threads"; fi
done
for name in /dev/stdin /dev/fd/0 /proc/self/fd/0; do
    {
        cat > /dev/null
        bounded "$TAVROK_BIN" /I "$name" > out.txt 2> err.txt
        status=$?
    } < points.txt
    expect_status 1
    expect_file_text out.txt '\nInput File %s not found\n\n' "${name^^}"
    expect_same_file points.txt "$EXAMPLES/points.txt"
done

# Standard input closed, or open for writing only: nothing to read, said so.
new_case standard_input_closed_or_not_readable
make_inputs
bounded "$TAVROK_BIN" /I /dev/stdin <&- > out.txt 2> err.txt
status=$?
expect_status 1
expect_file_text err.txt 'tavrok: Input File /DEV/STDIN not found\n'
bounded "$TAVROK_BIN" /I /dev/stdin 0> written.txt > out.txt 2> err.txt
status=$?
expect_status 1
expect_file_text err.txt 'tavrok: Input File /DEV/STDIN is standard input, which is not open for reading\n'
expect_file_text written.txt ''
expect_no_file TAVROK.RES

# A pipe that another user made, on standard input and standard output: the kernel refuses to
# open it anew by its name, but reading and writing the descriptors handed over needs no opening.
new_case pipes_another_user_made
make_inputs
if [ "$(id -u)" -eq 0 ]; then
    chmod o+r FS-OS.DAT
    chmod 755 .
    cat points.txt | bounded setpriv --reuid=65534 --regid=65534 --clear-groups "$TAVROK_BIN" \
        /I /dev/stdin /O /dev/stdout 2> err.txt | cat > log
    status=${PIPESTATUS[1]}
    expect_status 0
    expect_same_file log "$GOLDEN/example.res"
    expect_file_text err.txt ''
else
    echo "SKIP pipes another user made: not run as root"
fi

finish
