#!/usr/bin/env bash
# The terminal's edges, in a real terminal (tmux): a terminal that goes away without a hang-up,
# the terminating signals, a crash and a stop while keys come from the terminal but the screen
# goes to a file, a locale that is not UTF-8, TERM unset, unknown or dumb, and a pane smaller than
# the screen when a batch run ends.
source "$(dirname "$0")/lib.sh"
command -v tmux > /dev/null || { echo "tmux is not installed"; exit 1; }

# Waits (at most 10 s) until the process has gone; kills it if it has not, and fails.
expect_gone() {
    local pid=$1 i
    for ((i = 0; i < 100; i++)); do
        kill -0 "$pid" 2> /dev/null || { pass; return 0; }
        sleep 0.1
    done
    fail "process $pid still runs (it used $(ps -o cputime= -p "$pid") of CPU)"
    kill -KILL "$pid" 2> /dev/null
}

# The screen with its line-drawing cells (between SO and SI in tmux's capture) shown as "#".
capture_line_drawing() {
    settle
    tm capture-pane -p -e -t main | sed -E 's/\x1b\[[0-9;]*m//g' |
        perl -pe 's/\x0e([^\x0f]*)\x0f/"#" x length($1)/ge' | sed 's/ *$//' > screen.txt
}

new_case terminal_gone_without_a_hangup
copy_examples
# A session of its own: when the terminal goes, no SIGHUP reaches the program.
start_line_in_tmux "setsid -w env TERM=xterm-256color $(bounded_command) '$TAVROK_BIN' /O"
wait_for "Enter Latitude"
pid=$(program_pid)
tm kill-server
expect_gone "$pid"
expect_file_text TAVROK.RES '  Latitude  Longitude  Flight Simulator Grid  OS national grid        FS north\r\n'

new_case terminating_signals_restore_the_terminal
copy_examples
for signal in QUIT USR1 USR2 ALRM VTALRM PROF XCPU; do
    rm -f status TAVROK.RES
    start_in_tmux /O
    wait_for "Enter Latitude"
    kill -"$signal" "$(program_pid)"
    wait_exit
    number=$(kill -l "$signal")
    if [ "$status" -eq $((128 + number)) ]; then pass; else fail "SIG$signal: exit status $status"; fi
    expect_terminal_restored
    expect_file_text TAVROK.RES '  Latitude  Longitude  Flight Simulator Grid  OS national grid        FS north\r\n'
done

new_case crash_with_the_screen_in_a_file
copy_examples
start_line_in_tmux "TERM=xterm-256color $(bounded_command) '$TAVROK_BIN' /O > screen.out"
wait_raw_mode
capture
# The user types at a terminal that shows nothing of the screen: one line says why.
expect_row 1 "tavrok: the screen goes to a file or pipe when the run ends; keys are read here"
kill -SEGV "$(program_pid)"
wait_exit
expect_crash_status
expect_terminal_restored

new_case stop_and_continue_with_the_screen_in_a_file
copy_examples
stop_tmux
# An interactive shell, with job control, types the command as a person would.
tm new-session -d -s main -x 80 -y 25 "cd '$CASE_DIR' && exec env -i PATH=\"$PATH\" TERM=xterm-256color PS1='$ ' bash --norc --noprofile -i"
keys "sh -c \"$(bounded_command) '$TAVROK_BIN' /O > screen.out; echo \\\$? > status\"" Enter
wait_raw_mode
# The whole job is stopped, as a job-control stop does, and continued by fg. The job is the pane
# shell's child (its process group); other tests may run the same binary at the same time.
job=$(pgrep -P "$(tm display-message -p -t main '#{pane_pid}')" | head -1)
kill -TSTP -- "-$job"
wait_for "Stopped"
keys "fg" Enter
wait_raw_mode
type_text "52"
keys Enter
type_text "1"
keys Enter w
wait_until 15 "the results were never listed" listed_and_waiting "0.00'W"
keys Escape
wait_exit
expect_status 0
expect_contains TAVROK.RES "52"$'\370'" 0.00'N  1"$'\370'" 0.00'W"

new_case stop_and_continue_on_the_panel
copy_examples
stop_tmux
tm new-session -d -s main -x 80 -y 25 "cd '$CASE_DIR' && exec env -i PATH=\"$PATH\" TERM=xterm-256color LC_ALL=C.UTF-8 PS1='$ ' bash --norc --noprofile -i"
# The job is a script: a stop stops it whole, and it goes on only once continued.
printf 'stty -g > stty.before\n%s "%s" /O\necho $? > status\nstty -g > stty.after\n' \
    "$(bounded_command)" "$TAVROK_BIN" > job.sh
keys "sh job.sh" Enter
wait_for "Enter Latitude"
job=$(pgrep -P "$(tm display-message -p -t main '#{pane_pid}')" | head -1)
pid=$(program_pid)
kill -TSTP -- "-$job"
# The shell has its terminal back while the job is stopped: the normal screen, its own modes. (The
# shell's "Stopped" may go to the panel's screen, just before the program leaves it.)
stopped_on_the_normal_screen() {
    [ "$(sed 's/.*) //' "/proc/$pid/stat" 2> /dev/null | cut -d' ' -f1)" = T ] &&
        [ "$(tm display-message -p -t main '#{alternate_on}')" = 0 ]
}
wait_until 15 "the job never stopped with the normal screen back" stopped_on_the_normal_screen
expect_pane_state "0,1"
keys "stty -g > stty.stopped" Enter
wait_until 15 "the shell never ran a command" test -s stty.stopped
if cmp -s stty.before stty.stopped; then pass; else fail "the stopped job left its modes"; fi
keys "fg" Enter
wait_for "Enter Latitude"
wait_raw_mode
type_text "52"
keys Enter
wait_for "Enter Longitude"
type_text "1"
keys Enter w
wait_for "Press RETURN"
keys Escape
wait_until 15 "the program never ended" test -s stty.after
expect_file_text status '0\n'
if cmp -s stty.before stty.after; then pass; else fail "terminal modes not restored"; fi
expect_contains TAVROK.RES "52"$'\370'" 0.00'N  1"$'\370'" 0.00'W"

# A terminal that takes no output (its emulator stalled: here the tmux server, stopped): the
# program's repaints fill it, and a stop signal still ends the run at once, with its files closed;
# once the terminal takes output again it gets its modes back.
new_case stop_signal_while_the_terminal_takes_no_output
copy_examples
start_in_tmux /O
wait_for "Enter Latitude"
pid=$(program_pid)
server=$(tm display-message -p '#{pid}')
trap 'kill -CONT "$server" 2> /dev/null; tm kill-server 2> /dev/null' EXIT
kill -STOP "$server"
# Each resize repaints the whole panel, far more than a terminal holds unread after 200 of them.
for ((i = 0; i < 200; i++)); do
    kill -WINCH "$pid"
    wait_until_quietly 5 asleep "$pid"
done
kill -TERM "$pid"
expect_end_within 5 "SIGTERM did not end a run whose terminal takes no output"
kill -CONT "$server"
trap 'tm kill-server 2> /dev/null' EXIT
wait_exit
if [ "$status" -eq 143 ]; then pass; else fail "exit status $status after SIGTERM"; fi
expect_terminal_restored
expect_file_text TAVROK.RES '  Latitude  Longitude  Flight Simulator Grid  OS national grid        FS north\r\n'

# A terminal made smaller while the program sleeps waiting for a key shows the notice at once, and
# the panel again once it is large enough, without a key typed.
new_case resize_while_waiting_for_a_key
copy_examples
start_in_tmux /O
wait_for "Enter Latitude"
tm resize-window -t main -x 60 -y 20
wait_for "The terminal is too small."
tm resize-window -t main -x 80 -y 25
wait_for "Enter Latitude"
type_text "52"
keys Enter
wait_for "Enter Longitude"
type_text "1"
keys Enter w
wait_for "Press RETURN"
keys Escape
wait_exit
expect_status 0
expect_terminal_restored

new_case locale_that_is_not_utf8
copy_examples
stop_tmux
printf 'stty -g > stty.before\nLANG=C LC_ALL=C TERM=xterm-256color %s "%s" /O\necho $? > status\nexec sleep 3600\n' \
    "$(bounded_command)" "$TAVROK_BIN" > run.sh
tm new-session -d -s main -x 80 -y 25 "cd '$CASE_DIR' && exec bash run.sh"
wait_for "Enter Latitude"
type_text "52"
keys Enter
wait_for "Enter Longitude"
capture_line_drawing
# The frames are the terminal's line drawing, one cell per character: no column moves.
expect_row 1 "              ##################################################"
expect_row 6 "              # Data from three # North field                  #"
expect_row 8 "              #    FS-OS.DAT    # South field                  #"
expect_row 13 "              #                 Latitude    52#  0.00'N        #"
type_text "1"
keys Enter w
wait_for "Press RETURN"
capture_line_drawing
expect_row 22 "              #         FS north is  0.4#W of True north       #"
keys Escape
wait_exit
expect_status 0
expect_contains TAVROK.RES "52"$'\370'" 0.00'N  1"$'\370'" 0.00'W"

new_case locale_that_is_not_utf8_after_a_batch_run
copy_examples
stop_tmux
printf 'LANG=C LC_ALL=C TERM=xterm-256color %s "%s" /I points.txt\necho $? > status\nexec sleep 3600\n' \
    "$(bounded_command)" "$TAVROK_BIN" > run.sh
tm new-session -d -s main -x 80 -y 25 "cd '$CASE_DIR' && exec bash run.sh"
wait_exit
expect_status 0
capture_line_drawing
# The last picture, drawn after the run, follows the same rule.
expect_row 1 "              ##################################################"
expect_row 13 "              #       Processing  POINTS.TXT                   #"

new_case term_not_set
copy_examples
start_line_in_tmux "env -u TERM $(bounded_command) '$TAVROK_BIN' /O"
wait_for "Enter Latitude"
capture
expect_row 1 "              ╔════════════════════════════════════════════════╗"
expect_style 1 14 52 "33/44( bold)?"  # drawn in colour for an ANSI terminal
type_text "52"
keys Enter
type_text "1"
keys Enter w
wait_for "Press RETURN"
keys Escape
wait_exit
expect_status 0
capture
expect_row 1 "tavrok: TERM is not set: the screen was drawn for an ANSI terminal (TERM=ansi)"
expect_contains TAVROK.RES "234026N"

new_case term_unknown_with_standard_error_in_a_file
copy_examples
start_line_in_tmux "TERM=no-such-terminal $(bounded_command) '$TAVROK_BIN' /O 2> err.txt"
wait_for "Enter Latitude"
expect_file_text err.txt 'tavrok: TERM=no-such-terminal has no terminal description here: the screen was drawn for an ANSI terminal (TERM=ansi)\n'
keys C-c
answer_report
wait_exit
expect_status 1

new_case term_dumb
copy_examples
start_line_in_tmux "TERM=dumb $(bounded_command) '$TAVROK_BIN' /O"
wait_exit
expect_status 1
capture
expect_contains screen.txt "TERM=dumb names a terminal that cannot place the cursor"
expect_no_file TAVROK.RES
expect_terminal_restored

new_case term_dumb_batch_keeps_its_plain_output
copy_examples
start_line_in_tmux "TERM=dumb $(bounded_command) '$TAVROK_BIN' /I points.txt"
wait_exit
expect_status 0
expect_same_file TAVROK.RES "$GOLDEN/example.res"
capture
expect_contains screen.txt "Processing  POINTS.TXT"

new_case batch_run_in_a_small_pane
copy_examples
TEST_COLUMNS=60 TEST_ROWS=20 start_in_tmux /I points.txt
wait_exit
expect_status 0
capture
# The last picture is cut to the pane: nothing wraps into the shell's lines.
expect_row 1 "              ╔═════════════════════════════════════════════"
expect_row 2 "              ║     Latitude/Longitude to Flight Simulator"
expect_row 13 "              ║       Processing  POINTS.TXT"
expect_row 17 ""
expect_same_file TAVROK.RES "$GOLDEN/example.res"

finish
