# The terminal scenarios of the fault sweep (sourced by sweep.sh): the program runs on a real
# pseudo-terminal, a tmux pane of 80 x 25 in a tmux server of the run's own, with TERM and the
# locale pinned, and is typed at as a person would: each step's keys once the screen asks for them
# (its prompt shows; for the plain back end, whose screen goes to a file, once the terminal is in
# raw mode or the last position is listed), and where a fault keeps a prompt away, after a bounded
# wait. The pane runs a wrapper script that records the terminal's modes (stty) before the run and
# after it, the program's exit status, and then waits, so that the pane stays.
#
# Some scenarios add an event at one step: a storm of resizes, a terminal made too small, a
# hang-up, the terminal closed while the program draws, a stop signal while the terminal takes no
# output. Their undisturbed run is the same keys without the event. In tty_resized the terminal is
# made 60 x 20 just before one call of the program on it, each call in turn (the fault library's
# "resize" plan), so that its SIGWINCH comes at every moment of the run: the notice must show
# without a key, and the run goes on once the terminal is 80 x 25 again.
#
# A run is sound when it ends by itself within tty_end_seconds of its last key (else: a hang; it is
# killed), not by a crash signal, with its results and printer files the undisturbed run's bytes or
# a whole-line prefix of them (an earlier listing kept), exit status 0 only with the undisturbed
# run's bytes, its inputs unchanged, no other name made, and the terminal's modes as before the run
# wherever the terminal still exists; an event adds its own condition (tty_event_*).

tty_prompt_seconds=5    # the wait for the first prompt that does not come
tty_missed_seconds=1    # the wait for each later one, once one has not come
tty_end_seconds=10      # a run ends within this after its last key
tty_stall_seconds=5     # a stop signal ends a run whose terminal takes no output within this
tty_notice_seconds=5    # a resize shows on the screen within this, without a key
tty_fill_seconds=10     # the repaints that fill a terminal that takes no output, at most
# Every run of the program is bounded in its pane, beyond the waits above.
tty_run_seconds=${SWEEP_TTY_RUN_SECONDS:-60}

# The keys of the scenarios: "condition|keys". A condition is "screen:TEXT" (the pane shows the
# text), "raw" (the terminal takes keys one at a time and the program waits) or "listed:N" (the
# results file holds N lines and the program waits). Keys are tmux key names; "=text" is typed as
# text, with "_" for a blank.
tty_curses_steps=(
    "screen:Enter Latitude|=52 Enter"
    "screen:Enter Longitude|=1 Enter"
    "screen:W/E?|w"
    "screen:Press RETURN|Enter"
    "screen:Enter Latitude|=51_30_15 Enter"
    "screen:Enter Longitude|=0_7_30 Enter"
    "screen:W/E?|e"
    "screen:Press RETURN|Escape")
tty_printer_steps=("screen:Turn on printer|Enter" "${tty_curses_steps[@]}")
tty_plain_steps=(
    "raw|=52 Enter =1 Enter w"
    "listed:2|Enter =51_30_15 Enter =0_7_30 Enter e"
    "listed:3|Escape")

# Sets, for a terminal scenario $1: TTY (curses or plain: the back end), TTY_TERM (the terminal
# type, or "unset"), NONBLOCK (1: the terminal's description does not block), EVENT and EVENT_AT
# (the step, from 0, before whose keys the event comes), STEPS (the name of the steps' array),
# SCREEN (the plain back end's screen file), KINDS (the kinds of descriptor whose calls are swept)
# and RESIZE_AT (the functions before each call of which the terminal is resized, instead of
# failing calls). Returns 1 for a scenario that is not one of these.
tty_scenario() {
    TTY=curses TTY_TERM=xterm-256color NONBLOCK=0 EVENT="" EVENT_AT=0 STEPS=tty_curses_steps
    SCREEN="" ARGS="/O OUT.RES" INPUTS="FS-OS.DAT" OUTPUTS="OUT.RES" KINDS=chr RESIZE_AT=""
    case $1 in
        tty_curses) ;;
        tty_printer) ARGS="/O OUT.RES /P" PRINTER=printer.out OUTPUTS="OUT.RES printer.out"
            STEPS=tty_printer_steps ;;
        tty_nonblocking) NONBLOCK=1 ;;
        tty_term_unset) TTY_TERM=unset ;;
        tty_plain) TTY=plain STEPS=tty_plain_steps SCREEN=screen.out ;;
        tty_resized) RESIZE_AT="poll read ioctl" ;;
        tty_resize_storm) EVENT=resize_storm ;;
        tty_too_small) EVENT=too_small EVENT_AT=4 ;;
        tty_hangup) EVENT=hangup EVENT_AT=4 ;;
        tty_closed_mid_draw) EVENT=closed_mid_draw EVENT_AT=4 ;;
        tty_stalled_term) EVENT=stalled:TERM EVENT_AT=4 ;;
        tty_stalled_hup) EVENT=stalled:HUP EVENT_AT=4 ;;
        *) return 1 ;;
    esac
}

tty_tmux() { LC_ALL=C.UTF-8 tmux -L "$TTY_SOCKET" -f /dev/null "$@"; }

# The program's process among the descendants of the pane's wrapper, or nothing.
tty_program_pid() {
    local queue=("$TTY_PANE_PID") next p
    while [ ${#queue[@]} -gt 0 ]; do
        next=()
        for p in "${queue[@]}"; do
            if [[ "$(tr '\0' ' ' < "/proc/$p/cmdline" 2> /dev/null)" == "$TAVROK_BIN "* ]]; then
                echo "$p"
                return 0
            fi
            mapfile -t -O "${#next[@]}" next < <(pgrep -P "$p")
        done
        queue=("${next[@]}")
    done
    return 1
}

# The process sleeps in the kernel (its main thread), and where (its wchan).
tty_asleep() { [ "$(sed 's/.*) //' "/proc/$1/stat" 2> /dev/null | cut -d' ' -f1)" = S ]; }
tty_wchan() { cat "/proc/$1/wchan" 2> /dev/null; }

tty_ended() { [ -f ../status ]; }
tty_shows() { tty_tmux capture-pane -p -t main 2> /dev/null | grep -qF -- "$1"; }

# The step's condition holds.
tty_ready() {
    local condition=$1 pid
    case $condition in
        screen:*) tty_shows "${condition#screen:}" ;;
        raw)
            pid=$(tty_program_pid) && tty_asleep "$pid" &&
                stty -F "$TTY_DEVICE" -a 2> /dev/null | grep -q -- '-icanon' ;;
        listed:*)
            [ -f OUT.RES ] && [ "$(tr -cd '\n' < OUT.RES | wc -c)" -ge "${condition#listed:}" ] &&
                pid=$(tty_program_pid) && tty_asleep "$pid" ;;
    esac
}

# Microseconds on the clock.
tty_now() { echo $((${EPOCHREALTIME/./})); }

# Waits at most $1 seconds (by the clock: a look takes time of its own) for the command; false
# when it never held.
tty_wait() {
    local end=$(($(tty_now) + $1 * 1000000))
    shift
    until "$@"; do
        [ "$(tty_now)" -lt "$end" ] || return 1
        sleep 0.02
    done
}

tty_type() {
    local word text
    for word in $1; do
        if [ "${word:0:1}" = = ]; then
            text=${word:1}
            tty_tmux send-keys -t main -l "${text//_/ }"
        else
            tty_tmux send-keys -t main "$word"
        fi
    done
}

# What an event found wrong: the run is unsound whatever else it shows.
tty_event_fault() { [ -f ../event ] || printf '%s\n' "$1" > ../event; }

# The step's condition holds, or the fault library has just resized the terminal (TTY_RESIZED=1).
tty_step_ready() {
    if [ "$TTY_RESIZED" = 0 ] && grep -q '^fault [a-z]* [0-9]* resize ' "$TTY_LOG" 2> /dev/null; then
        TTY_RESIZED=1
        return 0
    fi
    tty_ready "$1"
}

tty_notice_or_end() { tty_shows "The terminal is too small." || tty_ended; }

# The terminal was made 60 x 20 behind the emulator's back: the notice shows without a key. Then
# the pane is made 80 x 25 again (another size first: tmux takes it for 80 x 25 still).
tty_after_resize() {
    local call
    TTY_RESIZED=2
    call=$(grep -m1 '^fault [a-z]* [0-9]* resize ' "$TTY_LOG" | cut -d' ' -f2,3 | tr ' ' '#')
    tty_wait "$tty_notice_seconds" tty_notice_or_end ||
        tty_event_fault "a terminal made 60x20 just before the program's $call did not show the notice within $tty_notice_seconds s (no key typed)"
    tty_tmux resize-window -t main -x 81 -y 25
    tty_tmux resize-window -t main -x 80 -y 25
}

# ---- Events. Each returns 0 when the keys go on, 1 when the run is to end by the event. ----

# Resizes in quick succession while a prompt waits, back to 80 x 25: the panel is shown again
# without a key, and the run goes on.
tty_event_resize_storm() {
    local size
    for size in 100x30 60x20 81x25 70x22 120x40 60x20 79x25 80x24 90x26 80x25; do
        tty_tmux resize-window -t main -x "${size%x*}" -y "${size#*x}"
    done
    tty_wait "$tty_notice_seconds" tty_ready "screen:Enter Latitude" ||
        tty_event_fault "the panel did not come back within $tty_notice_seconds s of a resize storm that ended at 80x25"
    return 0
}

# A terminal made 60 x 20 while the program waits for a key shows the notice without a key; made
# 80 x 25 again, the panel.
tty_event_too_small() {
    tty_tmux resize-window -t main -x 60 -y 20
    if ! tty_wait "$tty_notice_seconds" tty_shows "The terminal is too small."; then
        tty_event_fault "a terminal made 60x20 while a key was awaited did not show the notice within $tty_notice_seconds s"
    fi
    tty_tmux resize-window -t main -x 80 -y 25
    tty_wait "$tty_notice_seconds" tty_ready "screen:Enter Latitude" ||
        tty_event_fault "a terminal made 80x25 again did not show the panel within $tty_notice_seconds s"
    return 0
}

tty_event_hangup() {
    local pid
    pid=$(tty_program_pid) && kill -HUP "$pid"
    return 1
}

# The terminal goes away while the program repaints: SIGWINCHs one after the other keep it
# repainting the whole screen (for at most tty_end_seconds, until it has ended), and the emulator
# is killed meanwhile.
tty_event_closed_mid_draw() {
    local pid
    pid=$(tty_program_pid) || return 1
    (
        end=$(($(tty_now) + tty_end_seconds * 1000000))
        while kill -WINCH "$pid" 2> /dev/null && [ "$(tty_now)" -lt "$end" ]; do :; done
    ) &
    sleep 0.2
    kill -KILL "$TTY_SERVER_PID"
    TTY_CLOSED=1
    return 1
}

# The terminal takes no output (its emulator stops reading), the program fills it with repaints
# until its write waits, then a stop signal comes: the run ends within tty_stall_seconds. The
# emulator goes on again afterwards, whatever happened (tty_cleanup too).
tty_event_stalled() {
    local signal=$1 pid
    pid=$(tty_program_pid) || return 1
    kill -STOP "$TTY_SERVER_PID"
    TTY_STOPPED=1
    # Should the sweep itself be killed meanwhile, the emulator still goes on in the end: a
    # watchdog in a session of its own continues it (tty_cleanup ends the watchdog).
    setsid sh -c "sleep $((tty_fill_seconds + tty_stall_seconds + 30)); kill -CONT $TTY_SERVER_PID" \
        > /dev/null 2>&1 < /dev/null &
    TTY_WATCHDOG=$!
    # Repaints, far more than the terminal holds unread, each once the program sleeps again (it
    # waits for a key, or for the terminal to take output, or its write waits in the kernel).
    local end=$(($(tty_now) + tty_fill_seconds * 1000000)) i
    for ((i = 0; i < 200 && $(tty_now) < end; i++)); do
        kill -WINCH "$pid" 2> /dev/null || break
        tty_wait 2 tty_asleep "$pid"
    done
    kill -"$signal" "$pid"
    tty_wait "$tty_stall_seconds" eval "! kill -0 $pid 2> /dev/null" ||
        tty_event_fault "SIG$signal did not end the run within $tty_stall_seconds s while the terminal took no output (it waits in $(tty_wchan "$pid"))"
    kill -CONT "$TTY_SERVER_PID"
    TTY_STOPPED=0
    return 1
}

# ---- One run. ----

# Ends the run's tmux server and everything of the run that still runs.
tty_cleanup() {
    local pid
    [ "${TTY_STOPPED:-0}" = 1 ] && kill -CONT "$TTY_SERVER_PID" 2> /dev/null
    TTY_STOPPED=0
    [ -n "${TTY_WATCHDOG:-}" ] && kill -- "-$TTY_WATCHDOG" 2> /dev/null
    TTY_WATCHDOG=""
    if [ -n "${TTY_PANE_PID:-}" ]; then
        pid=$(tty_program_pid) && kill -KILL "$pid" 2> /dev/null
        tty_wait 2 tty_ended
    fi
    tty_tmux kill-server 2> /dev/null
    [ -n "${TTY_PANE_PID:-}" ] && kill -KILL "$TTY_PANE_PID" 2> /dev/null
    # A server that has gone leaves its socket behind.
    [ -n "${TTY_SOCKET_PATH:-}" ] && rm -f "$TTY_SOCKET_PATH"
    TTY_PANE_PID="" TTY_SOCKET_PATH=""
    return 0
}

# Runs the program once in a terminal, in the current folder (the case folder), with the fault
# plan $1 (empty: none) and, when $2 is 1, the scenario's event. Leaves, beside the folder: status,
# stty.before and stty.after (stty -g; stty-a.* the same as stty -a), out.txt (the pane as the run
# left it), err.txt, and hang or event when the run hung or its event found it wrong.
tty_run_program() {
    local plan=$1 with_event=$2 here line step condition keys i ready seconds=$tty_prompt_seconds
    here=$PWD
    rm -f ../status ../status.tmp ../hang ../event ../stty.* ../stty-a.*
    local -a environment=(-u LINES -u COLUMNS LC_ALL=C.UTF-8 LANG=C.UTF-8
        ASAN_OPTIONS="verify_asan_link_order=0:halt_on_error=1:exitcode=86:detect_leaks=0"
        UBSAN_OPTIONS="halt_on_error=1:exitcode=87" TSAN_OPTIONS="halt_on_error=1:exitcode=88"
        FAULT_PLAN="$plan" FAULT_LOG="$here/../log.$$" LD_PRELOAD="$FAULT_SHIM")
    [ -n "${FAULT_TRACE:-}" ] && environment+=(FAULT_TRACE="$FAULT_TRACE")
    [ -n "$PRINTER" ] && environment+=(TAVROK_PRINTER="$PRINTER")
    if [ "$TTY_TERM" = unset ]; then environment=(-u TERM "${environment[@]}")
    else environment+=(TERM="$TTY_TERM"); fi
    {
        # A hang-up ends the program, not this script: the run's end is still recorded.
        printf 'trap true HUP\n'
        printf 'stty -g > ../stty.before; stty -a > ../stty-a.before\n'
        [ "$NONBLOCK" = 1 ] &&
            printf '%s\n' "perl -MFcntl -e 'fcntl(STDIN, F_SETFL, fcntl(STDIN, F_GETFL, 0) | O_NONBLOCK) or die \"fcntl: \$!\"'"
        printf 'timeout --foreground -k 2 %s env' "$tty_run_seconds"
        for line in "${environment[@]}" "$TAVROK_BIN" $ARGS; do printf ' %q' "$line"; done
        [ -n "$SCREEN" ] && printf ' > %q' "$SCREEN"
        printf '\necho $? > ../status.tmp\n'
        printf 'stty -g > ../stty.after 2> /dev/null; stty -a > ../stty-a.after 2> /dev/null\n'
        printf 'mv ../status.tmp ../status\nexec sleep %s\n' "$((tty_run_seconds + 30))"
    } > ../pane.sh
    TTY_SOCKET="tavrok-sweep-$BASHPID-$RANDOM" TTY_CLOSED=0 TTY_STOPPED=0
    trap tty_cleanup EXIT
    tty_tmux new-session -d -s main -x 80 -y 25 "cd $(printf %q "$here") && exec bash ../pane.sh"
    TTY_PANE_PID=$(tty_tmux display-message -p -t main '#{pane_pid}')
    TTY_DEVICE=$(tty_tmux display-message -p -t main '#{pane_tty}')
    TTY_SERVER_PID=$(tty_tmux display-message -p '#{pid}')
    TTY_SOCKET_PATH=$(tty_tmux display-message -p '#{socket_path}')
    local -n steps=$STEPS
    local ended_by_event=0
    TTY_LOG=$here/../log.$$ TTY_RESIZED=0
    for ((i = 0; i < ${#steps[@]}; i++)); do
        step=${steps[i]}
        condition=${step%%|*} keys=${step#*|}
        tty_ended && break
        ready=0
        while tty_wait "$seconds" tty_step_ready "$condition"; do
            if [ "$TTY_RESIZED" = 1 ]; then
                tty_after_resize
                continue
            fi
            ready=1
            break
        done
        if [ "$ready" = 0 ]; then
            seconds=$tty_missed_seconds
            tty_ended && break
        fi
        if [ "$with_event" = 1 ] && [ -n "$EVENT" ] && [ "$i" = "$EVENT_AT" ]; then
            local event=${EVENT%%:*} argument=""
            [ "$event" = "$EVENT" ] || argument=${EVENT#*:}
            if ! "tty_event_$event" $argument; then
                ended_by_event=1
                break
            fi
        fi
        tty_type "$keys"
    done
    # The fatal error report waits for a key: it is answered, once a second, as a person would.
    local end=$(($(tty_now) + tty_end_seconds * 1000000))
    while [ "$(tty_now)" -lt "$end" ]; do
        tty_wait 1 tty_ended && break
        [ "$TTY_CLOSED" = 0 ] && tty_shows "Hit any key to return to system" &&
            tty_tmux send-keys -t main Enter
    done
    if ! tty_ended; then
        local pid wchan=""
        pid=$(tty_program_pid) && wchan=$(tty_wchan "$pid")
        if [ "$ended_by_event" = 1 ]; then
            printf 'still running %s s after the event, waiting in %s\n' "$tty_end_seconds" "${wchan:-?}" > ../hang
        else
            printf 'still running %s s after the last key, waiting in %s\n' "$tty_end_seconds" "${wchan:-?}" > ../hang
        fi
    fi
    [ "$TTY_CLOSED" = 0 ] && tty_tmux capture-pane -p -t main > ../out.txt 2> /dev/null
    tty_cleanup
    trap - EXIT
    [ -f ../out.txt ] || : > ../out.txt
    : > ../err.txt
    [ -f ../status ] || echo 137 > ../status
}

# ---- Judging a terminal run against the undisturbed run ($1 the case folder, $2 the undisturbed
# run's, $3 the folder as it was before). ----

# The modes that differ, as stty -a names them (window size left out).
tty_modes_changed() {
    comm -13 <(tr ' ;' '\n\n' < "$1" | grep -v -e rows -e columns | LC_ALL=C sort) \
        <(tr ' ;' '\n\n' < "$2" | grep -v -e rows -e columns | LC_ALL=C sort) |
        grep -v '^$' | tr '\n' ' ' | sed 's/ $//'
}

tty_judge() {
    local run=$1 base=$2 before=$3 status f
    status=$(cat "$run/../status")
    [ -f "$run/../hang" ] && { echo "unsound: hang: $(cat "$run/../hang")"; return; }
    case $status in
        124|137) echo "unsound: hang (stopped at its limit of $tty_run_seconds s)"; return ;;
        86|87|88) echo "unsound: sanitizer report"; return ;;
    esac
    if [ "$status" -gt 128 ]; then
        case $((status - 128)) in
            4|5|6|7|8|11|31) echo "unsound: crash signal $((status - 128))"; return ;;
        esac
    fi
    [ -f "$run/../event" ] && { echo "unsound: $(cat "$run/../event")"; return; }
    for f in $INPUTS; do
        cmp -s "$run/$f" "$before/$f" || { echo "unsound: input $f changed"; return; }
    done
    local differs=""
    for f in $OUTPUTS $SCREEN; do
        same_or_absent "$run/$f" "$base/$f" || { differs=$f; break; }
    done
    [ "$status" = 0 ] && [ -n "$differs" ] &&
        { echo "unsound: exit 0 with other output ($differs)"; return; }
    for f in $OUTPUTS; do
        [ -e "$run/$f" ] || continue
        same_or_absent "$run/$f" "$before/$f" || cmp -s "$run/$f" "$base/$f" ||
            whole_line_prefix "$run/$f" "$base/$f" ||
            { echo "unsound: $f is not whole lines of the listing"; return; }
    done
    local made
    made=$(comm -13 <({ names "$before"; names "$base"; } | LC_ALL=C sort -u) <(names "$run") | head -1)
    [ -z "$made" ] || { echo "unsound: made $made"; return; }
    if [ -s "$run/../stty.after" ]; then
        cmp -s "$run/../stty.before" "$run/../stty.after" ||
            { echo "unsound: terminal modes not restored (now: $(tty_modes_changed "$run/../stty-a.before" "$run/../stty-a.after"))"; return; }
    elif [ "$EVENT" != closed_mid_draw ]; then
        echo "unsound: the terminal's modes could not be read after the run"
        return
    fi
    echo sound
}
