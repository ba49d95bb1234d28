#!/usr/bin/env bash
# The fault sweep: every call of the C library functions that the program makes fails in turn, with
# every errno that call can really return on what it was made on, and each run must end soundly.
#
#   sweep.sh [-l LIMIT] [-j JOBS] [-d DOUBLES] [-s SCENARIOS] [-f FUNCTIONS] [-e ERRNOS]
#            [-k KINDS] [-p PLAN] [-t TABLE]
#
#   -l LIMIT      the first LIMIT calls of each function only (default: all of them)
#   -j JOBS       runs at a time (default 4)
#   -d DOUBLES    also DOUBLES runs with two faults each, drawn at random (seeded) from the singles
#   -s SCENARIOS  a comma-separated list of scenarios, or "files" (those without a terminal) or
#                 "terminal" (those in one, terminal.sh) (default: all; see `scenarios` below)
#   -f FUNCTIONS  only these functions (comma-separated counter names of fail_call.c)
#   -e ERRNOS     only these errnos (comma-separated, as the table names them: ENOMEM:on...)
#   -k KINDS      in the terminal scenarios, the calls made on these kinds of descriptor only
#                 (comma-separated kinds of the trace; default chr, the terminal; "all": every call)
#   -p PLAN       also this fault plan in every scenario chosen (FAULT_PLAN form, such as
#                 "write:3:ENOSPC,ftruncate:2:EINTR"); may be given more than once
#   -t TABLE      where the table function x errno (runs, sound) goes (default: standard output)
#
# Needs TAVROK_BIN (the program) and FAULT_SHIM (fail_call.so), and tmux for the terminal
# scenarios; works in SWEEP_DIR (default a fresh folder under TMPDIR), where the folders of the
# unsound runs stay (of every run, with SWEEP_KEEP set). Exit status 0 when every run was sound, 1
# otherwise (each unsound run is listed with what was wrong and the command that repeats it; also
# when an undisturbed run in a terminal did not end soundly), 2 on a usage error.
#
# A run is sound when it ends with the same bytes (screen, results, printer) and exit status as
# the undisturbed run, or, except for a fault that must be absorbed (EINTR, EAGAIN on a
# non-blocking descriptor), with exit status 1 and the fatal error report or a message, the inputs
# unchanged, the results and printer files each as they were before the run, as the undisturbed
# run left them, or a prefix of whole lines of that, and no other name made or removed in the
# run's folder. Memory that runs out once for a thread that reads the input file in chunks must be
# absorbed too.
# A reader gone away (EPIPE) may end the run as SIGPIPE instead. Never a hang, another signal, a
# sanitizer's report or exit 0 with other output. The terminal scenarios (terminal.sh) have a rule
# of their own, told there; those with an event (a resize, a hang-up...) run once with no fault
# (the plan "none") and with each -p plan.
set -u
here=$(cd "$(dirname "$0")" && pwd)
self="$here/$(basename "$0")"
source "$here/terminal.sh"
: "${TAVROK_BIN:?TAVROK_BIN names the tavrok binary}"
: "${FAULT_SHIM:?FAULT_SHIM names fail_call.so}"
: "${TAVROK_SOURCE:=$(cd "$here/../.." && pwd)}"
run_seconds=${SWEEP_RUN_SECONDS:-20}

# ---- Scenarios: each sets up a folder and says how the program runs in it. ----
file_scenarios="one_thread all_threads many_chunks pipe_input replace_results results_is_input
results_on_stdout streams_handed_over printer_file bad_control_points interactive
interactive_printer keys_end_early"
terminal_scenarios="tty_curses tty_printer tty_nonblocking tty_term_unset tty_plain tty_resized
tty_resize_storm tty_too_small tty_hangup tty_closed_mid_draw tty_stalled_term tty_stalled_hup"
scenarios="$file_scenarios $terminal_scenarios"

positions() {
    local i
    for ((i = 0; i < ${1:-4000}; i++)); do printf 'N5%d%02d.25,W00%d%02d.50\r\n' $((i % 9)) $((i % 60)) $((i % 8)) $((i % 59)); done
}

# Sets, for scenario $1: ARGS (the command tail), KEYS (standard input, printf format; "pipe":
# IN.DAT through a pipe; "file": IN.DAT itself, and standard output a pipe into cat, which writes
# out.txt), THREADS, CHUNKED (1: IN.DAT is read in chunks by many threads), PRINTER
# (file for TAVROK_PRINTER), INPUTS (files that must not change) and OUTPUTS (files judged as
# listings; "-" is standard output); a terminal scenario sets TTY and the rest of tty_scenario's.
# `make_files` fills the current folder.
scenario() {
    ARGS="/I IN.DAT /O OUT.RES" KEYS="" THREADS=1 PRINTER="" INPUTS="IN.DAT FS-OS.DAT" CHUNKED=0
    OUTPUTS="OUT.RES" TTY="" EVENT="" SCREEN="" KINDS="" RESIZE_AT=""
    case $1 in
        one_thread) ;;
        all_threads) THREADS=$(nproc) CHUNKED=1 ;;
        many_chunks) THREADS=4 CHUNKED=1 ;;
        pipe_input) ARGS="/I /dev/stdin /O OUT.RES" KEYS=pipe THREADS=4 ;;
        replace_results) ARGS="/I IN.DAT /O OUT.RES" OUTPUTS="out.res" ;;
        results_is_input) ARGS="/I IN.DAT /O IN.DAT" OUTPUTS="" ;;
        results_on_stdout) ARGS="/I IN.DAT /O D/STDOUT" OUTPUTS="-" THREADS=4 ;;
        streams_handed_over) ARGS="/I /dev/stdin /O /dev/stdout" KEYS=file OUTPUTS="-" THREADS=4
            CHUNKED=1 ;;
        printer_file) ARGS="/I IN.DAT /O OUT.RES /P" KEYS='\r' PRINTER=printer.out
            OUTPUTS="OUT.RES printer.out" ;;
        bad_control_points) ;;
        interactive) ARGS="/O OUT.RES" KEYS='51 30 15\r0 7 30\rW\r52\r1\rE\033' INPUTS="FS-OS.DAT" ;;
        interactive_printer) ARGS="/O OUT.RES /P" KEYS='\r51 30 15\r0 7 30\rW\r52\r1\rE\033'
            PRINTER=printer.out INPUTS="FS-OS.DAT" OUTPUTS="OUT.RES printer.out" ;;
        keys_end_early) ARGS="/O OUT.RES" KEYS='51 30 15\r0 7 30\rW\r52\r' INPUTS="FS-OS.DAT" ;;
        *) tty_scenario "$1" || return 1 ;;
    esac
}

make_files() {
    cp "$TAVROK_SOURCE/examples/FS-OS.DAT" .
    case $1 in
        interactive*|keys_end_early|tty_*) ;;
        many_chunks) positions 40000 > IN.DAT ;;  # six chunks and a bit
        *) positions > IN.DAT ;;
    esac
    case $1 in
        replace_results) printf 'old results\r\n' > out.res ;;
        results_on_stdout) mkdir d && ln -s /dev/stdout d/stdout ;;
        printer_file|interactive_printer|tty_printer) printf 'an earlier listing\r\n' > printer.out ;;
        bad_control_points) head -n 4 "$TAVROK_SOURCE/examples/FS-OS.DAT" > FS-OS.DAT ;;
    esac
}

# Runs the program once in the current folder with the fault plan $1 (empty: none); FAULT_TRACE
# may be set; in a terminal, $2 is 1 for a run with the scenario's event. Leaves out.txt, err.txt
# and status.
run_program() {
    [ -n "$TTY" ] && { tty_run_program "$1" "${2:-0}"; return; }
    local plan=$1 stdin=/dev/null status
    [ -n "$KEYS" ] && [ "$KEYS" != pipe ] && [ "$KEYS" != file ] && { printf "$KEYS" > ../keys.$$; stdin=../keys.$$; }
    local -a environment=(LC_ALL=C.UTF-8 TERM=dumb TAVROK_THREADS="$THREADS"
        ASAN_OPTIONS="verify_asan_link_order=0:halt_on_error=1:exitcode=86:detect_leaks=0"
        UBSAN_OPTIONS="halt_on_error=1:exitcode=87" TSAN_OPTIONS="halt_on_error=1:exitcode=88"
        FAULT_PLAN="$plan" FAULT_LOG="$PWD/../log.$$" LD_PRELOAD="$FAULT_SHIM")
    [ -n "$PRINTER" ] && environment+=(TAVROK_PRINTER="$PRINTER")
    # shellcheck disable=SC2086
    if [ "$KEYS" = pipe ]; then
        cat IN.DAT | timeout -k 2 "$run_seconds" env "${environment[@]}" "$TAVROK_BIN" $ARGS \
            > ../out.$$ 2> ../err.$$
        status=$?
    elif [ "$KEYS" = file ]; then
        timeout -k 2 "$run_seconds" env "${environment[@]}" "$TAVROK_BIN" $ARGS < IN.DAT \
            2> ../err.$$ | cat > ../out.$$
        status=${PIPESTATUS[0]}
    else
        timeout -k 2 "$run_seconds" env "${environment[@]}" "$TAVROK_BIN" $ARGS < "$stdin" \
            > ../out.$$ 2> ../err.$$
        status=$?
    fi
    # Kept beside the folder, so that the folder's names are the program's alone.
    mv ../out.$$ ../out.txt && mv ../err.$$ ../err.txt && echo "$status" > ../status
    rm -f ../keys.$$
}

# ---- Judging one run against the undisturbed run. ----

# The file is empty, or a prefix of the other file that ends with a line end.
whole_line_prefix() {
    local size
    size=$(stat -c %s "$1")
    [ "$size" -eq 0 ] && return 0
    [ -f "$2" ] && [ "$size" -le "$(stat -c %s "$2")" ] && cmp -s -n "$size" "$1" "$2" &&
        [ "$(tail -c 1 "$1" | od -An -tx1 | tr -d ' ')" = 0a ]
}

same_or_absent() {
    if [ -e "$1" ] || [ -e "$2" ]; then cmp -s "$1" "$2"; fi
}

names() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort); }

# Prints the verdict of the run in $1 (a case folder beside its out.txt, err.txt, status): "sound",
# or "unsound: what was wrong". $2: the undisturbed run, $3: the folder as it was before, $4: the
# errno, for the faults that must be absorbed.
judge() {
    local run=$1 base=$2 before=$3 error=$4 status base_status f
    status=$(cat "$run/../status")
    base_status=$(cat "$base/../status")
    case $status in
        124|137) echo "unsound: hang"; return ;;
        86|87|88) echo "unsound: sanitizer report"; return ;;
    esac
    # A reader gone away (EPIPE) ends the run as SIGPIPE would end any filter.
    local reader_gone=0
    [ "$status" = 141 ] && grep -q '^fault write .* EPIPE ' "$run/../log" && reader_gone=1
    [ "$status" -gt 128 ] && [ "$reader_gone" = 0 ] && { echo "unsound: signal $((status - 128))"; return; }
    local same=1
    [ "$status" = "$base_status" ] || same=0
    cmp -s "$run/../out.txt" "$base/../out.txt" || same=0
    [ "$(names "$run")" = "$(names "$base")" ] || same=0
    for f in $OUTPUTS $INPUTS; do
        [ "$f" = - ] || same_or_absent "$run/$f" "$base/$f" || same=0
    done
    [ "$same" = 1 ] && { echo sound; return; }
    # Memory that runs out once for a thread reading the input file in chunks is no fault of the
    # run: the main thread reads that chunk itself.
    [ "$CHUNKED" = 1 ] && { [ "$error" = ENOMEM ] || [ "$error" = others ]; } &&
        grep -q '^fault new .* thread=other ' "$run/../log" &&
        { echo "unsound: memory that ran out once for a chunk's thread ended the run (exit $status)"; return; }
    case $error in
        EINTR) echo "unsound: EINTR not absorbed (exit $status)"; return ;;
        EAGAIN) echo "unsound: EAGAIN not absorbed (exit $status)"; return ;;
    esac
    [ "$status" = 1 ] || [ "$reader_gone" = 1 ] ||
        { echo "unsound: exit $status with other output"; return; }
    # A message can only be missing when the write that carried it was made to fail.
    [ "$reader_gone" = 1 ] ||
        grep -qE 'in module TAVROK|^tavrok: | not found|is the (input|results) file|in use by another run' \
            "$run/../out.txt" "$run/../err.txt" || grep -qE '^fault write .* fd=[12]$' "$run/../log" ||
        { echo "unsound: exit 1 without a message"; return; }
    for f in $INPUTS; do
        cmp -s "$run/$f" "$before/$f" || { echo "unsound: input $f changed"; return; }
    done
    local made removed
    # Names the undisturbed run leaves are allowed; anything else is not.
    made=$(comm -13 <({ names "$before"; names "$base"; } | LC_ALL=C sort -u) <(names "$run") | head -1)
    [ -z "$made" ] || { echo "unsound: made $made"; return; }
    removed=$(comm -23 <(names "$before") <(names "$run") | head -1)
    [ -z "$removed" ] || { echo "unsound: removed $removed"; return; }
    for f in $OUTPUTS; do
        if [ "$f" = - ]; then
            whole_line_prefix "$run/../out.txt" "$base/../out.txt" ||
                { echo "unsound: standard output is not whole results lines"; return; }
        elif [ -e "$run/$f" ]; then
            same_or_absent "$run/$f" "$before/$f" || cmp -s "$run/$f" "$base/$f" ||
                whole_line_prefix "$run/$f" "$base/$f" ||
                { echo "unsound: $f is not whole lines of the listing"; return; }
        fi
    done
    echo sound
}

# ---- One run: `sweep.sh one SCENARIO PLAN WORK` prints "SCENARIO PLAN verdict". ----
one() {
    local name=$1 plan=$2 work=$3 dir error
    scenario "$name"
    dir=$(mktemp -d "$work/runs/$name.XXXXXX")
    mkdir "$dir/case"
    cp -a "$work/before/$name/." "$dir/case/"
    cd "$dir/case" || exit 2
    if [ "$plan" = none ]; then run_program "" 1; else run_program "$plan" 1; fi
    error=${plan##*:}
    : > ../log
    [ -f ../log.$$ ] && cp ../log.$$ ../log
    [ "${plan%%,*}" = "$plan" ] || error=""  # a double fault: the rule for two faults at once
    local verdict
    if [ ! -s ../log.$$ ] && [ "$plan" != none ]; then
        verdict="not reached"  # the call did not come in this run
    elif [ -n "$TTY" ]; then
        verdict=$(tty_judge "$dir/case" "$work/base/$name/case" "$work/before/$name")
    else
        verdict=$(judge "$dir/case" "$work/base/$name/case" "$work/before/$name" "$error")
    fi
    printf '%s %s %s\n' "$name" "$plan" "$verdict"
    if { [ "$verdict" = sound ] || [ "$verdict" = "not reached" ]; } && [ -z "${SWEEP_KEEP:-}" ]; then
        cd / && rm -rf "$dir"
    fi
}

if [ "${1:-}" = one ]; then
    shift
    one "$@"
    exit 0
fi

# ---- The sweep. ----
limit=0 jobs=4 doubles=0 chosen="" table="" functions="" errnos="" extra_plans=() kinds=""
while getopts "l:j:d:s:f:e:k:p:t:" option; do
    case $option in
        l) limit=$OPTARG ;;
        j) jobs=$OPTARG ;;
        d) doubles=$OPTARG ;;
        s) chosen=${OPTARG//,/ } ;;
        f) functions=" ${OPTARG//,/ } " ;;
        e) errnos=" ${OPTARG//,/ } " ;;
        k) kinds=${OPTARG//,/ } ;;
        p) extra_plans+=("$OPTARG") ;;
        t) table=$OPTARG ;;
        *) exit 2 ;;
    esac
done
[ -n "$chosen" ] || chosen=$scenarios
chosen=${chosen//files/$file_scenarios}
chosen=${chosen//terminal/$terminal_scenarios}
work=${SWEEP_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/tavrok-sweep.XXXXXX")}
rm -rf "$work/before" "$work/base" "$work/runs"
mkdir -p "$work/before" "$work/base" "$work/runs"

# The errnos a call can return, given what it was made on (the trace's kind of descriptor).
errnos_for() {
    local function=$1 kind=$2
    # A non-blocking eventfd (a thread's waker) neither waits nor fails: a read of it finds it
    # empty (EAGAIN, taken as nothing), a write of it cannot overflow in a run.
    case $function:$kind in read:eventfd*|write:eventfd*) return ;; esac
    case $function in
        open) echo EINTR EACCES EMFILE ENFILE ENOMEM EIO ;;
        read)
            echo EINTR EIO
            case $kind in *+nb) echo EAGAIN ;; esac ;;
        write)
            echo EINTR EIO
            case $kind in
                reg*) echo ENOSPC EDQUOT EFBIG ;;
                fifo*|sock*) echo EPIPE ;;
            esac
            case $kind in *+nb) echo EAGAIN ;; esac ;;
        close) echo EINTR EIO ;;
        stat|lstat) echo EACCES EIO ELOOP ENOMEM ;;
        fstat) echo EIO ENOMEM ;;
        ftruncate) echo EINTR EIO ;;
        flock) echo EINTR ENOLCK ;;
        poll) echo EINTR ENOMEM ;;
        eventfd) echo EMFILE ENFILE ENOMEM ;;
        opendir) echo EACCES EMFILE ENFILE ENOMEM ;;
        readdir) echo EIO ;;
        pthread_create) echo EAGAIN ;;
        new) echo ENOMEM ENOMEM:on ;;
        dup) echo EMFILE ;;
        # An offset that off_t cannot hold: never on a 64-bit system, but a look that fails must
        # not be taken for an answer.
        lseek) echo EOVERFLOW ;;
        readlink) echo EACCES EIO ENOMEM ;;
        pipe) echo EMFILE ENFILE ;;
        # A terminal's: an interrupted wait for the output to drain (tcsetattr's TCSADRAIN and
        # TCSAFLUSH), and EIO from a terminal that has hung up or a background process's.
        ioctl|tcsetattr) echo EINTR EIO ;;
        tcgetattr) echo EIO ;;
    esac
}

# The call, made on a descriptor of this kind, is one the scenario sweeps.
kind_swept() {
    local kind=$1 k
    [ -z "$KINDS" ] || [ "$KINDS" = all ] && return 0
    for k in $KINDS; do [[ $kind == "$k"* ]] && return 0; done
    return 1
}

plans=$work/plans
: > "$plans"
# The undisturbed runs: those in a terminal side by side (each waits for its screen most of the
# time), the others one after the other.
for name in $chosen; do
    scenario "$name" || { echo "no scenario $name" >&2; exit 2; }
    mkdir -p "$work/before/$name" "$work/base/$name/case"
    (cd "$work/before/$name" && make_files "$name")
    cp -a "$work/before/$name/." "$work/base/$name/case/"
    if [ -n "$TTY" ]; then
        (cd "$work/base/$name/case" && FAULT_TRACE="$work/base/$name/trace" run_program "") &
    else
        (cd "$work/base/$name/case" && FAULT_TRACE="$work/base/$name/trace" run_program "")
    fi
done
wait
base_failed=0
for name in $chosen; do
    scenario "$name"
    rm -f "$work/base/$name/log."*
    touch "$work/base/$name/trace"
    if [ -n "$TTY" ]; then
        # A terminal run is judged against its undisturbed run, which must itself end soundly.
        if [ -f "$work/base/$name/hang" ] || [ "$(cat "$work/base/$name/status")" != 0 ] ||
            ! cmp -s "$work/base/$name/stty.before" "$work/base/$name/stty.after"; then
            echo "the undisturbed run of $name did not end soundly (exit $(cat "$work/base/$name/status"); folder $work/base/$name)" >&2
            base_failed=1
            continue
        fi
        [ -n "$kinds" ] && KINDS=$kinds
    fi
    if [ -z "$EVENT" ]; then
        while read -r function n kind; do
            [ "$limit" -gt 0 ] && [ "$n" -gt "$limit" ] && continue
            [ -z "$functions" ] || [[ $functions == *" $function "* ]] || continue
            kind_swept "$kind" || continue
            if [ -n "$RESIZE_AT" ]; then
                [[ " $RESIZE_AT " == *" $function "* ]] || continue
                [ -z "$errnos" ] || [[ $errnos == *" resize:60x20 "* ]] || continue
                echo "$name $function:$n:resize:60x20"
                continue
            fi
            for error in $(errnos_for "$function" "$kind"); do
                [ -z "$errnos" ] || [[ $errnos == *" $error "* ]] || continue
                echo "$name $function:$n:$error"
            done
        done < "$work/base/$name/trace" >> "$plans"
    elif [ -z "$functions" ]; then
        echo "$name none" >> "$plans"
    fi
    for plan in "${extra_plans[@]}"; do echo "$name $plan"; done >> "$plans"
done

if [ "$doubles" -gt 0 ]; then
    RANDOM=17
    mapfile -t singles < <(grep -v ' none$' "$plans")
    for ((i = 0; i < doubles; i++)); do
        a=${singles[RANDOM % ${#singles[@]}]}
        # A second fault of the same scenario, on another call.
        mapfile -t same < <(grep "^${a%% *} " "$plans" | grep -v "^${a%:*}:")
        [ ${#same[@]} -gt 0 ] || continue
        b=${same[RANDOM % ${#same[@]}]}
        echo "${a%% *} ${a#* },${b#* }"
    done >> "$plans"
fi

results=$work/results
export TAVROK_BIN FAULT_SHIM TAVROK_SOURCE SWEEP_RUN_SECONDS=$run_seconds
xargs -r -P "$jobs" -L 1 bash "$self" one < <(sed "s|\$| $work|" "$plans") > "$results"

# The table: one row per function and errno (double faults as one row), over every scenario.
print_table() {
    printf '%-16s %-12s %6s %6s\n' function errno runs sound
    awk '$3 != "not" {
            split($2, faults, ",")
            if ($2 == "none") { key = "no fault (an event)"; }
            else if (length(faults) > 1) { key = "double faults"; }
            else { split($2, f, ":"); key = sprintf("%-16s %-12s", f[1], f[3] (f[4] ? ":" f[4] : "")); }
            runs[key]++
            if ($3 == "sound") sound[key]++
         }
         END { for (k in runs) printf "%-29s %6d %6d\n", k, runs[k], sound[k] }' "$results" |
        LC_ALL=C sort
    awk '$3 != "not" { runs++; if ($3 == "sound") sound++ }
         END { printf "%-29s %6d %6d\n", "all", runs, sound }' "$results"
}
if [ -n "$table" ]; then print_table > "$table"; else print_table; fi

if grep -q ' unsound:' "$results"; then
    echo "unsound runs (repeat one with: sweep.sh -s <scenario> -f none -p <plan>; the plan \"none\" is"
    echo "a scenario's event with no fault; folders in $work/runs):"
    grep ' unsound:' "$results" | sort | head -100
    exit 1
fi
[ "$base_failed" = 0 ]
