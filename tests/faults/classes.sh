#!/usr/bin/env bash
# The kinds of unsound end the fault sweep has found, each as the part of the sweep that shows it:
# a scenario, the calls made to fail, and their errnos. Every row must end soundly (the rule is
# sweep.sh's, or terminal.sh's for a scenario in a terminal); a row that does not names the kind of
# fault it guards against.
set -u
here=$(cd "$(dirname "$0")" && pwd)
: "${TAVROK_BIN:?TAVROK_BIN names the tavrok binary}"
: "${FAULT_SHIM:?FAULT_SHIM names fail_call.so}"
work=${SWEEP_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/tavrok-classes.XXXXXX")}
mkdir -p "$work"

# kind | scenarios | functions | errnos | extra fault plans, each run in every scenario of the row
double_printer_faults=$(for k in 1 2 3 4; do for j in 2 3 4 5 6 7; do printf 'fstat:%d:EIO,write:%d:ENOSPC ' $k $j; done; done)
rows=(
    "memory runs out while the threads start or in a thread|all_threads,pipe_input|new,pthread_create|ENOMEM,EAGAIN|"
    "memory that runs out for a thread reading chunks is made up for by the main thread|all_threads,many_chunks|new|ENOMEM|new:1:ENOMEM:others"
    "memory runs out for good: the last word needs none|one_thread,all_threads,interactive|new|ENOMEM:on|"
    "a folder that cannot be listed is no folder without the name|replace_results|opendir,readdir|EACCES,ENOMEM,EMFILE,EIO|"
    "no name is made where the listing failed|results_on_stdout|opendir,readdir|EACCES,EIO|"
    "a line of the printer is held in one step|printer_file,interactive_printer|new|ENOMEM,ENOMEM:on|"
    "an interrupted lock or cut-back is made again|one_thread,printer_file|flock,ftruncate|EINTR|write:1:short,write:2:ENOSPC,ftruncate:2:EINTR"
    "an identity that cannot be read is not taken for another file|results_is_input,results_on_stdout|stat,fstat|EIO,ENOMEM,EACCES|"
    "a printer whose state cannot be read is not written to|printer_file|none||$double_printer_faults"
    "a failed write leaves whole lines, and a screen not written is said|one_thread,printer_file|write|ENOSPC,EIO|write:1:short,write:2:EIO write:2:short,write:3:ENOSPC"
    "a pipe on standard output never holds part of a line|streams_handed_over|write,poll|EIO,EPIPE,ENOMEM|"
    "the terminal's modes are given back when a call on them failed once (keys at the terminal, the screen to a file)|tty_plain|none||tcsetattr:2:EINTR tcgetattr:2:EIO"
    "keys at the terminal are read one at a time from the first, whatever a call on its modes met|tty_plain|none||tcgetattr:1:EIO tcsetattr:1:EINTR tcsetattr:1:EIO"
    "a run whose terminal's modes curses could not set ends (TERM set or not, a terminal that does not block)|tty_curses,tty_term_unset,tty_nonblocking|none||tcsetattr:1:EIO"
    "a stop signal ends a run whose terminal takes no output|tty_stalled_term,tty_stalled_hup|none||none"
    "a resize just before the sleep for a key shows without a key|tty_resized|none||poll:3:resize:60x20 poll:4:resize:60x20"
)

failures=0
for row in "${rows[@]}"; do
    IFS='|' read -r kind scenarios functions errnos extra <<< "$row"
    args=(-s "$scenarios" -f "$functions" -e "$errnos" -j "${SWEEP_JOBS:-6}")
    for plan in $extra; do args+=(-p "$plan"); done
    if SWEEP_DIR="$work/$(echo "$kind" | tr -c 'a-z0-9\n' '_')" bash "$here/sweep.sh" "${args[@]}" \
        > "$work/out.txt" 2>&1; then
        printf 'sound: %s (%s runs)\n' "$kind" "$(awk '$1 == "all" {print $2}' "$work/out.txt")"
    else
        failures=$((failures + 1))
        printf 'FAIL: %s\n' "$kind"
        grep -A 20 '^unsound runs' "$work/out.txt" | head -21
    fi
done
[ "$failures" -eq 0 ]
