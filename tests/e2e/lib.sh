# Shared helpers of the end-to-end tests. Each test script sources this file, works in a scratch
# folder of its own and drives the real binary ($TAVROK_BIN).
#
# Every run of the binary is bounded: it goes through run_tavrok, bounded or start_bounded, or
# (in a terminal) through the command line that bounded_command gives. A run that passes
# RUN_LIMIT seconds is stopped (SIGTERM, then SIGKILL 5 s later) and counts as a failure that names
# it. No test sleeps for a fixed time before a signal or a check: it waits for a condition, at
# most for a bound (wait_until and the waits built on it).
set -u
: "${TAVROK_BIN:?TAVROK_BIN names the tavrok binary}"
: "${TAVROK_SOURCE:?TAVROK_SOURCE names the source tree}"
: "${TAVROK_SCRATCH:=${TMPDIR:-/tmp}/tavrok-e2e}"

EXAMPLES="$TAVROK_SOURCE/examples"
GOLDEN="$TAVROK_SOURCE/tests/golden"
failures=0
checks=0
RUN_LIMIT=${RUN_LIMIT:-60}   # seconds
KILL_AFTER=5                 # seconds after the SIGTERM of a run past its limit
# Runs that passed their limit, one line each: they may end inside a pipeline's or a ( ) subshell,
# whose failure count is lost, so finish counts them from this file.
TIMED_OUT_LOG="$TAVROK_SCRATCH/$(basename "$0" .sh).timed-out"
mkdir -p "$TAVROK_SCRATCH"
rm -f "$TIMED_OUT_LOG"

# Whether the program under test is the Linux build, rather than tavrok.exe under Wine
# (TAVROK_TARGET=windows): the cases that need what only the Linux build has here (a terminal in
# tmux, FIFOs, signals sent to the program's own process) run for it alone.
on_linux() { [ "${TAVROK_TARGET:-linux}" = linux ]; }

# ---- Wine's console: where it differs from a Windows console, and how the tests step round it. ----
# tavrok.exe runs in the tmux pane under Wine, whose console turns the terminal's bytes into key
# events and shows the console's cells with escape sequences. The program is written to what a
# Windows console does; these are the places where Wine's does otherwise, and the one place that
# steps round each:
# - Home and End: tmux sends "ESC [ 1 ~" and "ESC [ 4 ~", which Wine does not decode (it gives a
#   key with no virtual key), while it does decode "ESC [ H" and "ESC [ F": keys sends those.
# - Ctrl+C: Wine gives it to the control handler whatever the console's mode, so it ends the run
#   as a stop (Ctrl+Break does, on Windows, outside the entry) instead of coming as a key:
#   ctrl_c_is_a_key is false, and the cases that type it as a key are left out there.
# - A change of the pane's size is never reported to the program: the resize cases are left out.
# - Esc comes with character 0, and no key has ENHANCED_KEY set: the program reads keys by their
#   virtual key codes, so nothing steps round these.
# - The cursor's size (insert mode's larger cursor) is not shown: the pane's cursor looks the same
#   in both modes, so no case here looks at it; the unit tests check that typed entry sets the
#   shapes (typed_line_test) and the size of each (native_console_test).
# The console (Wine's as Windows') has no alternate screen and shows blinking as a bright
# background: expect_pane_state and expect_style read the pane accordingly.
under_wine() { ! on_linux; }
ctrl_c_is_a_key() { on_linux; }
# The status a stop (STATUS_CONTROL_C_EXIT, 0xC000013A) gives a process under Wine: its low byte.
wine_stop_status=58

# A fresh, empty folder for one case; the shell works in it.
new_case() {
    CASE_DIR="$TAVROK_SCRATCH/$(basename "$0" .sh)/$1"
    rm -rf "$CASE_DIR"
    mkdir -p "$CASE_DIR"
    cd "$CASE_DIR" || exit 2
    CASE="$1"
}

# Failures are told on the script's own standard output (fd 9), also from inside a function whose
# output is redirected.
exec 9>&1
pass() { checks=$((checks + 1)); }
fail() {
    checks=$((checks + 1))
    failures=$((failures + 1))
    printf 'FAIL [%s] %s\n' "${CASE:-}" "$*" >&9
}

# The statuses a sanitizer ends a run with once it has found a fault (the exitcode of ASAN_OPTIONS,
# UBSAN_OPTIONS and TSAN_OPTIONS, which the tests' CMakeLists.txt sets): none of them is a status
# of the program's own, so a run that ends with one has been stopped by a sanitizer's report.
sanitizer_statuses=()
for options in "${ASAN_OPTIONS:-}" "${UBSAN_OPTIONS:-}" "${TSAN_OPTIONS:-}"; do
    [[ $options =~ (^|:)exitcode=([0-9]+) ]] && sanitizer_statuses+=("${BASH_REMATCH[2]}")
done
is_sanitizer_status() {
    local s
    for s in "${sanitizer_statuses[@]}"; do [ "$1" = "$s" ] && return 0; done
    return 1
}
# Fails the case when the status is one a sanitizer gives after its report.
expect_no_sanitizer_report() {
    if is_sanitizer_status "$1"; then fail "a sanitizer reported a fault (exit status $1)"; fi
}

# Runs a command line that runs the program (the program itself, or setpriv, taskset or env in
# front of it) within RUN_LIMIT seconds, and returns its status. The status of a run that passed
# the limit is timeout's 124, which the program never gives, and the run is named as a failure.
bounded() {
    local rc
    timeout -k "$KILL_AFTER" "$RUN_LIMIT" "$@"
    rc=$?
    [ "$rc" -eq 124 ] && timed_out "$*"
    return "$rc"
}

timed_out() {
    printf '%s\n' "$1" >> "$TIMED_OUT_LOG"
    fail "ran past its limit of $RUN_LIMIT s and was stopped: $1"
}

# The bounded command line for a run in a terminal, to stand before the program in a pane's
# command line: timeout leaves the program in the terminal's foreground process group.
bounded_command() { printf 'timeout --foreground -k %s %s' "$KILL_AFTER" "$RUN_LIMIT"; }

# Runs tavrok with the given arguments, keys from KEYS (bytes, default none) on standard input;
# standard output goes to out.txt, the exit status to $status.
run_tavrok() {
    printf '%b' "${KEYS:-}" | bounded "$TAVROK_BIN" "$@" > out.txt 2> err.txt
    status=$?
    expect_no_sanitizer_report "$status"
}

# Starts a bounded command line (as for bounded) in the background; sets $runner to the job and
# $pid to the program's own process, once it runs, for signals and checks. end_bounded waits for
# the job and sets $status.
start_bounded() {
    # Standard input stays the caller's: a job started with & would read /dev/null.
    bounded "$@" <&0 &
    runner=$!
    pid=
    wait_until 15 "the program never started: $*" find_program "$runner" || return 1
    pid=$found_program
}
# As start_bounded, for a run that may end before it could be found running: its process stops
# itself before the command line starts, and $pid is that process (the same through the execs of
# the command line) once it is found stopped. resume_bounded lets it run.
start_bounded_stopped() {
    bounded sh -c 'kill -STOP $$ && exec "$@"' start-stopped "$@" <&0 &
    runner=$!
    pid=
    wait_until 15 "the program never stopped before it started: $*" find_stopped "$runner" || return 1
    pid=$found_program
}
resume_bounded() { kill -CONT "$pid"; }
end_bounded() {
    wait "$runner"
    status=$?
    expect_no_sanitizer_report "$status"
}

# Waits (at most SECONDS, a whole number, by the clock: a busy machine that makes each try slow
# makes the wait no longer) until the command succeeds, trying every 20 ms; otherwise fails with
# the text, which says what never happened.
wait_until() {
    local seconds=$1 what=$2 start=${EPOCHREALTIME/[.,]/}
    shift 2
    while ((${EPOCHREALTIME/[.,]/} - start < seconds * 1000000)); do
        "$@" && return 0
        sleep 0.02
    done
    "$@" && return 0
    fail "$what"
    return 1
}

# Sets $found_program to the first process, among the descendants of a process (nearest first),
# for which the test (a command given the process's number) succeeds; fails while there is none.
find_descendant() {
    local test=$1 queue=("$2") next p
    found_program=
    while [ ${#queue[@]} -gt 0 ]; do
        next=()
        for p in "${queue[@]}"; do
            if "$test" "$p"; then
                found_program=$p
                return 0
            fi
            mapfile -t -O "${#next[@]}" next < <(pgrep -P "$p")
        done
        queue=("${next[@]}")
    done
    return 1
}
# The process is the program: its binary at the head of its command line (under Wine tavrok.exe
# itself, $TAVROK_EXE, which the command of $TAVROK_BIN became).
is_the_program() {
    [[ "$({ tr '\0' ' ' < "/proc/$1/cmdline"; } 2>/dev/null)" == "${TAVROK_EXE:-$TAVROK_BIN} "* ]]
}
stopped() { [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" = T ]; }
# Sets $found_program to the program's process, or to a stopped process, among the descendants of
# a process; fails while there is none.
find_program() { find_descendant is_the_program "$1"; }
find_stopped() { find_descendant stopped "$1"; }

# The process sleeps in the kernel (its main thread): it waits for something.
asleep() { [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" = S ]; }
# The process sleeps in the kernel in a wait whose name holds the text (its main thread's wchan,
# such as poll_schedule_timeout in poll and ppoll).
sleeping_in() { asleep "$1" && grep -q -- "$2" "/proc/$1/wchan" 2>/dev/null; }
# The process holds the file open.
holds_open() { ls -l "/proc/$1/fd" 2>/dev/null | grep -qF -- "$2"; }
gone() { ! kill -0 "$1" 2>/dev/null; }

# Waits (at most SECONDS) until the program has ended after a signal; otherwise fails with the
# text and kills it.
expect_end_within() {
    local seconds=$1 what=$2
    wait_until "$seconds" "$what" gone "$pid" && return 0
    kill -KILL "$pid" 2>/dev/null
    return 1
}

expect_status() {
    if is_sanitizer_status "$status"; then
        fail "a sanitizer reported a fault (exit status $status), expected $1"
    elif [ "$status" -eq "$1" ]; then pass; else fail "exit status $status, expected $1"; fi
}

# The status of a run ended by SIGSEGV: killed by the signal once the terminal is given back, or,
# in a sanitizer build, ended by the sanitizer's report of the fault (the one report expected).
expect_crash_status() {
    if [ "$status" -eq 139 ]; then pass
    elif [ -n "${TAVROK_SANITIZE:-}" ] && is_sanitizer_status "$status"; then pass
    else fail "exit status $status after a crash"; fi
}

# The file's bytes equal the expected bytes (a file).
expect_same_file() {
    if cmp -s "$1" "$2"; then pass; else
        fail "$1 differs from $2"
        diff <(od -c "$2") <(od -c "$1") | head -20
    fi
}

# The file holds exactly this text (printf format).
expect_file_text() {
    local file=$1
    shift
    if [ "$(cat "$file" 2>/dev/null; printf x)" = "$(printf "$@"; printf x)" ]; then pass; else
        fail "$file holds something else:"
        diff <(printf "$@") "$file" | head -20
    fi
}

expect_no_file() {
    if [ ! -e "$1" ]; then pass; else fail "$1 exists"; fi
}

expect_contains() {
    if grep -qF -- "$2" "$1"; then pass; else
        fail "$1 lacks: $2"
        head -30 "$1"
    fi
}

copy_examples() { cp "$EXAMPLES/FS-OS.DAT" "$EXAMPLES/points.txt" .; }

finish() {
    local lost
    # Time-outs met in a subshell: their failures did not reach this shell's count.
    lost=$(cat "$TIMED_OUT_LOG" 2>/dev/null | wc -l)
    if [ "$lost" -gt 0 ] && [ "$failures" -eq 0 ]; then failures=$lost; fi
    printf '%d checks, %d failed\n' "$checks" "$failures"
    [ "$failures" -eq 0 ]
    exit $?
}

# ---- Terminal tests: the binary runs in an 80 x 25 tmux pane of a private tmux server. ----
TMUX_SOCKET="tavrok-e2e-$$"
tm() { tmux -L "$TMUX_SOCKET" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null' EXIT

# Starts tavrok with the given arguments in a fresh pane, in the case folder. The pane's shell
# records the terminal modes before and after the run and the exit status, then waits.
start_in_tmux() {
    stop_tmux
    {
        printf 'stty -g > stty.before\n'
        printf 'TERM=%s %s "%s"' "${TEST_TERM:-xterm-256color}" "$(bounded_command)" "$TAVROK_BIN"
        for arg in "$@"; do printf ' %q' "$arg"; done
        printf '\necho $? > status.tmp; stty -g > stty.after; mv status.tmp status\nexec sleep 3600\n'
    } > run.sh
    tm new-session -d -s main -x "${TEST_COLUMNS:-80}" -y "${TEST_ROWS:-25}" "cd '$CASE_DIR' && exec bash run.sh"
}

# Runs a shell command line in a fresh pane (in the case folder), recording the terminal modes
# before and after it and its exit status, as start_in_tmux does.
start_line_in_tmux() {
    stop_tmux
    printf 'stty -g > stty.before\n%s\necho $? > status.tmp; stty -g > stty.after; mv status.tmp status\nexec sleep 3600\n' "$1" > run.sh
    tm new-session -d -s main -x "${TEST_COLUMNS:-80}" -y "${TEST_ROWS:-25}" "cd '$CASE_DIR' && exec bash run.sh"
}

# The screen of a pane that shows these rows and nothing below them (25 rows in all).
blank_rows_after() {
    local i
    for ((i = $1; i < 25; i++)); do printf '\n'; done
}

# Waits (at most 15 s) until the pane shows the text.
wait_for() {
    local i
    for ((i = 0; i < 300; i++)); do
        tm capture-pane -p -t main | grep -qF -- "$1" && return 0
        sleep 0.05
    done
    fail "the screen never showed: $1"
    tm capture-pane -p -t main
    return 1
}

# Waits (at most 15 s) until the program has ended, then reads its exit status into $status. A
# run stopped at its limit is a failure.
wait_exit() {
    local i
    for ((i = 0; i < 300; i++)); do
        if [ -f status ]; then
            status=$(cat status)
            [ "$status" -eq 124 ] && timed_out "the program in the pane ($CASE)"
            return 0
        fi
        sleep 0.05
    done
    fail "the program did not end"
    status=-1
    return 1
}

keys() {
    local key
    if on_linux; then
        tm send-keys -t main "$@"
        return
    fi
    for key in "$@"; do
        case $key in
            Home) tm send-keys -t main -H 1b 5b 48 ;;
            End) tm send-keys -t main -H 1b 5b 46 ;;
            *) tm send-keys -t main "$key" ;;
        esac
    done
}

# The program has listed a line that holds the text in TAVROK.RES and sleeps (it waits at the
# results prompt): for a run whose screen cannot be seen.
listed_and_waiting() {
    local p
    p=$(program_pid)
    grep -qF -- "$1" TAVROK.RES 2>/dev/null && [ -n "$p" ] && asleep "$p"
}

# Ends the tmux server of the last case, and waits until it has gone.
stop_tmux() {
    local i
    tm kill-server 2>/dev/null
    for ((i = 0; i < 100; i++)); do
        tm has-session 2>/dev/null || return 0
        sleep 0.05
    done
}

# The fatal error report pauses before it takes its key and drops what was typed meanwhile: the
# key is typed again every second while the program still runs (at most 20 s).
answer_report() {
    local i p
    wait_for "Hit any key to return to system" || return 1
    p=$(program_pid)
    for ((i = 0; i < 20; i++)); do
        [ -z "$p" ] || gone "$p" && return 0
        keys "${1:-Enter}"
        wait_until_quietly 1 gone "$p" && return 0
    done
    fail "the fatal error report never took its key"
    return 1
}

# wait_until without the failure: the caller decides what a time-out means.
wait_until_quietly() {
    local seconds=$1 i
    shift
    for ((i = 0; i < seconds * 50; i++)); do
        "$@" && return 0
        sleep 0.02
    done
    return 1
}
type_text() { tm send-keys -t main -l "$1"; }

# The screen as a person sees it (screen.txt, trailing blanks cut) and with its colours
# (screen.e), once it has settled.
capture() {
    settle
    tm capture-pane -p -t main | sed 's/ *$//' > screen.txt
    tm capture-pane -p -e -N -t main > screen.e
}

# Waits (at most 5 s) until the screen has settled: the program sleeps (it waits for a key) or has
# ended, and three looks at the pane and its cursor, 50 ms apart, agree.
settle() {
    local i p look last= same=0
    for ((i = 0; i < 100; i++)); do
        p=$(program_pid)
        if [ -z "$p" ] || asleep "$p"; then
            look=$(tm capture-pane -p -e -t main; tm display-message -p -t main '#{cursor_x},#{cursor_y}')
            if [ "$look" = "$last" ]; then same=$((same + 1)); else same=0; fi
            last=$look
            [ "$same" -ge 2 ] && return 0
        else
            same=0
        fi
        sleep 0.05
    done
    fail "the screen never settled"
    return 1
}

expect_row() {
    local got
    got=$(sed -n "${1}p" screen.txt)
    if [ "$got" = "$2" ]; then pass; else
        fail "row $1 is |$got|, expected |$2|"
    fi
}

# Every cell of a run of COUNT cells from ROW, COLUMN has the style (fg/bg as SGR numbers, then
# " blink" for blinking cells, " bold" for bold ones), e.g. "93/44"; an extended regular expression.
expect_style() {
    local row=$1 column=$2 count=$3 style=$4 bad
    # A Windows console shows a blinking cell on a bright background (blue: 104); Wine's shows the
    # resting colours, light grey on black, as the terminal's own (39/49).
    if under_wine; then
        style=${style//\/44 blink/\/104}
        [ "$style" = "3[79]/40" ] && style="3[79]/40|39/49"
    fi
    bad=$("$SCREEN_CELLS" screen.e "$row" "$column" "$count" | cut -f2 | grep -vxE -- "$style" | head -1)
    if [ -z "$bad" ]; then pass; else
        fail "row $row, columns $column+$count: style '$bad', expected '$style'"
    fi
}

# The cursor (1-based).
expect_cursor() {
    local at
    wait_cursor "$1" "$2"
    at=$(tm display-message -p -t main '#{e|+:#{cursor_y},1},#{e|+:#{cursor_x},1}')
    if [ "$at" = "$1,$2" ]; then pass; else fail "cursor at $at, expected $1,$2"; fi
}

# The pane is (1) or is not (0) in the alternate screen, and shows (1) or hides (0) the cursor:
# "0,1" once a run has given the terminal back.
expect_pane_state() {
    local state
    state=$(tm display-message -p -t main '#{alternate_on},#{cursor_flag}')
    # A console has no alternate screen: the panel is drawn on the console's own.
    under_wine && state=${state/#0,/${1%%,*},}
    if [ "$state" = "$1" ]; then pass; else
        fail "alternate screen, cursor shown: $state, expected $1"
    fi
}

expect_terminal_restored() {
    if cmp -s stty.before stty.after; then pass; else fail "terminal modes not restored"; fi
}

# The process id of the program running in the pane (a descendant of the pane's shell; other tests
# may run the same binary at the same time), or nothing once it has ended.
program_pid() {
    find_program "$(tm display-message -p -t main '#{pane_pid}' 2>/dev/null)" && echo "$found_program"
}

# Waits (at most 15 s) until the pane's terminal takes keys one at a time (the program waits for
# keys in raw mode).
wait_raw_mode() {
    local i tty
    tty=$(tm display-message -p -t main '#{pane_tty}')
    for ((i = 0; i < 300; i++)); do
        stty -F "$tty" -a 2>/dev/null | grep -q -- '-icanon' && return 0
        sleep 0.05
    done
    fail "the terminal never went into raw mode"
    return 1
}

# Waits (at most 15 s) until the cursor stands at ROW, COLUMN (1-based).
wait_cursor() {
    local i at
    for ((i = 0; i < 300; i++)); do
        at=$(tm display-message -p -t main '#{e|+:#{cursor_y},1},#{e|+:#{cursor_x},1}')
        [ "$at" = "$1,$2" ] && return 0
        sleep 0.05
    done
    return 1
}
