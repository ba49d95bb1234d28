#!/usr/bin/env bash
# The program in a real terminal (tmux, 80 x 25), typed at as a person would: the entry panel, an
# echo, a refused entry, keys with Shift, Ctrl or Alt as the PC keys they are, the results with their
# colours, RETURN and ESC, Ctrl+C, SIGTERM, the batch panel that stays, plain messages, resizing, an
# 8-colour terminal and the fatal report's key.
source "$(dirname "$0")/lib.sh"
command -v tmux > /dev/null || { echo "tmux is not installed"; exit 1; }

new_case entry_and_results
copy_examples
start_in_tmux /O
wait_for "Enter Latitude"
capture
expect_same_file screen.txt "$GOLDEN/entry_screen.txt"
expect_style 1 14 52 "93/44"           # the frame, yellow on blue, blanks at both ends included
expect_style 6 35 11 "97/44"           # a control point name, bright white
expect_style 10 40 8 "97/44"           # "DD MM SS" stands out
expect_style 10 54 8 "97/44"
expect_style 10 32 4 "93/44"
expect_style 13 45 8 "97/44"           # the hint
expect_style 1 1 13 "3[79]/40"         # outside the frame: the resting colours, 7 on 0
expect_cursor 13 45
type_text "52"
keys Enter
wait_for "Enter Longitude"
capture
expect_row 13 "              ║                 Latitude    52°  0.00'N        ║"
expect_row 14 "              ║          Enter Longitude     # ## ##           ║"
expect_cursor 14 46
type_text "1"
keys Enter
wait_for "W/E?"
capture
expect_style 14 55 5 "97/44 blink"     # the side prompt blinks
expect_cursor 14 55
keys q F1 Up                           # ignored, without echo
capture
expect_row 14 "              ║                Longitude     1°  0.00'W/E?     ║"
keys w
wait_for "Press RETURN"
capture
expect_same_file screen.txt "$GOLDEN/results_screen.txt"
expect_style 16 25 16 "93/44"          # labels
expect_style 16 44 10 "97/44"          # values
expect_style 22 37 6 "97/44"           # the angle
expect_style 10 24 6 "97/44"           # RETURN and ESC stand out in the prompt
expect_style 10 46 3 "97/44"
expect_style 10 31 8 "93/44"
expect_cursor 10 49
# The line is listed before the user answers the prompt.
printf '%s\r\n' "$(head -c 78 "$GOLDEN/example.res")" "52"$'\370'" 0.00'N  1"$'\370'" 0.00'W  16937.11N,  20923.21E  468643E, 234026N   0.4"$'\370'"W of True" > expected.res
expect_same_file TAVROK.RES expected.res
keys a F2 Left                         # only RETURN and ESC are answered
capture
expect_same_file screen.txt "$GOLDEN/results_screen.txt"
keys Enter
wait_for "Enter Latitude"
capture
expect_same_file screen.txt "$GOLDEN/entry_screen.txt"
type_text "51 30 15"
keys Enter
type_text "0 7 30"
keys Enter Right
wait_for "Press RETURN"
keys Escape
wait_exit
expect_status 0
capture
blank_rows_after 0 > blank.txt
expect_same_file screen.txt blank.txt
expect_cursor 1 1
expect_terminal_restored
expect_contains TAVROK.RES "51"$'\370'"30.25'N  0"$'\370'" 7.50'E"

new_case refused_entry
copy_examples
start_in_tmux
wait_for "Enter Latitude"
type_text "48 59 59"
keys Enter
wait_for "48 59 59"  # a console that passes keys on slowly (Wine's) may still hold them
capture
expect_row 13 "              ║           Enter Latitude    48 59 59           ║"
expect_cursor 13 45
type_text "51,30"
keys Enter
wait_for "Redo from start"
capture
expect_row 15 "Redo from start                                                ║"
expect_cursor 16 1
type_text "51 30"
keys Enter
wait_for "Enter Longitude"
capture
expect_row 13 "              ║                 Latitude    51° 30.00'N        ║"
# Editing at the real keyboard: Home, End, Ctrl+Left, Del, Ins and Backspace.
type_text "9 58"
keys Home
type_text "0"
keys End C-Left Delete
type_text "5"
keys Enter Left
wait_for "Press RETURN"
capture
expect_row 14 "              ║                Longitude     0°  5.00'W        ║"
ctrl_c_is_a_key && keys C-c             # Ctrl+C at the prompt is just another key
keys Escape
wait_exit
expect_status 0

new_case modified_keys_are_the_pc_keys
copy_examples
start_in_tmux /O
wait_for "Enter Latitude"
type_text "52"
keys Enter
type_text "1"
keys Enter
wait_for "W/E?"
keys C-Up C-PPage S-F1 M-Left          # PC keys that the side prompt does not answer
capture
expect_row 14 "              ║                Longitude     1°  0.00'W/E?     ║"
keys M-F6                              # scan code 109, "m": read as "M", the right arrow's
wait_for "Press RETURN"
capture
expect_row 14 "              ║                Longitude     1°  0.00'E        ║"
keys Enter
wait_for "Enter Latitude"
type_text "52"
keys Enter
type_text "1"
keys Enter
wait_for "W/E?"
keys M-F4                              # scan code 107, "k": the left arrow's once read as "K"
wait_for "Press RETURN"
capture
expect_row 14 "              ║                Longitude     1°  0.00'W        ║"
keys Enter
wait_for "Enter Latitude"
if ctrl_c_is_a_key; then
    keys C-c
    answer_report C-PPage              # Ctrl+PgUp is a key like any other
    wait_exit
    expect_status 1
else
    keys C-c                           # a stop under Wine (lib.sh)
    wait_exit
    expect_status "$wine_stop_status"
fi
expect_terminal_restored
expect_contains TAVROK.RES "52"$'\370'" 0.00'N  1"$'\370'" 0.00'E"
expect_contains TAVROK.RES "52"$'\370'" 0.00'N  1"$'\370'" 0.00'W"

# Ctrl+C as a key (under Wine it is a stop, lib.sh).
if ctrl_c_is_a_key; then
new_case ctrl_c_during_entry
copy_examples
start_in_tmux /O
wait_for "Enter Latitude"
type_text "51 3"
keys C-c
wait_for "*Break*"
capture
expect_row 13 "              ║           Enter Latitude    51 3*Break*        ║"
answer_report x
wait_exit
expect_status 1
expect_terminal_restored
expect_file_text TAVROK.RES '  Latitude  Longitude  Flight Simulator Grid  OS national grid        FS north\r\n'
fi

# Signals sent to the program's own process: the Linux build's.
if on_linux; then
new_case sigterm_while_waiting
copy_examples
start_in_tmux /O
wait_for "Enter Latitude"
type_text "52"
keys Enter
type_text "1"
keys Enter w
wait_for "Press RETURN"
kill -TERM "$(program_pid)"
wait_exit
expect_status 143
expect_terminal_restored
expect_contains TAVROK.RES "234026N"

new_case crash_gives_the_terminal_back
copy_examples
start_in_tmux
wait_for "Enter Latitude"
expect_pane_state "1,1"    # the program's screen, with the cursor in the entry
kill -SEGV "$(program_pid)"
wait_exit
expect_crash_status
expect_terminal_restored
expect_pane_state "0,1"    # the shell's screen again, its cursor shown
fi

start_in_tmux_shell() {
    stop_tmux
    printf 'stty -g > stty.before\n%s\necho $? > status.tmp; stty -g > stty.after; mv status.tmp status\nexec sleep 3600\n' "$1" > run.sh
    tm new-session -d -s main -x 80 -y 25 "cd '$CASE_DIR' && exec bash run.sh"
}

# Keys typed at the console with the screen in a file.
new_case keys_from_the_terminal_screen_to_a_file
copy_examples
# Standard output is a file: the plain back end, with keys typed at the terminal.
start_in_tmux_shell "TERM=xterm-256color $(bounded_command) '$TAVROK_BIN' /O > screen.out"
wait_raw_mode
type_text "52 5"
keys Home Right Right C-Right End BSpace Enter
type_text "1"
keys Enter Left
wait_until 15 "the results were never listed" listed_and_waiting "0.00'W"
keys Escape
wait_exit
expect_status 0
expect_terminal_restored
expect_contains TAVROK.RES "52"$'\370'" 0.00'N  1"$'\370'" 0.00'W"
expect_file_text screen.out ''

new_case modified_keys_with_the_screen_in_a_file
copy_examples
start_in_tmux_shell "TERM=xterm-256color $(bounded_command) '$TAVROK_BIN' /O > screen.out"
wait_raw_mode
type_text "52"
keys Enter
type_text "1"
keys Enter C-Down S-F12 M-F6           # only Alt+F6 answers the side prompt: east
wait_until 15 "the results were never listed" listed_and_waiting "0.00'E"
keys Escape
wait_exit
expect_status 0
expect_contains TAVROK.RES "52"$'\370'" 0.00'N  1"$'\370'" 0.00'E"

new_case keys_from_a_pipe_screen_on_the_terminal
copy_examples
start_in_tmux_shell "printf '52\\r1\\rw' | TERM=xterm-256color $(bounded_command) '$TAVROK_BIN' /O"
wait_exit
expect_status 1
capture
expect_row 22 "              ║         FS north is  0.4°W of True north       ║"
expect_contains screen.txt "Input past end of file in module TAVROK   at address 11C4:0024"
expect_contains TAVROK.RES "234026N"

# The printer panel holds the run until RETURN; then the position goes to the printer (a file
# here) and to the results file that /O names.
new_case printer_panel_and_listings
copy_examples
: > printer.out
export TAVROK_PRINTER="$CASE_DIR/printer.out"
start_in_tmux /P /O run.res
wait_for "Turn on printer and press RETURN"
keys Escape x                       # every key but RETURN is dropped
capture
expect_row 14 "              ║        Turn on printer and press RETURN        ║"
expect_style 14 50 6 "97/44"
expect_cursor 14 56
keys Enter
wait_for "Enter Latitude"
type_text "52"
keys Enter
type_text "1"
keys Enter
type_text "w"
wait_for "Press RETURN"
keys Escape
wait_exit
unset TAVROK_PRINTER
expect_status 0
expect_terminal_restored
expect_file_text printer.out '\033@  Latitude  Longitude  Flight Simulator Grid  OS national grid        FS north\r\n52\370 0.00'"'"'N  1\370 0.00'"'"'W  16937.11N,  20923.21E  468643E, 234026N   0.4\370W of True\r\n\f'
expect_contains RUN.RES "52"$'\370'" 0.00'N  1"$'\370'" 0.00'W  16937.11N,  20923.21E  468643E, 234026N"
expect_no_file TAVROK.RES

new_case batch_panel_stays
copy_examples
start_in_tmux /I points.txt
wait_exit
expect_status 0
capture
expect_same_file TAVROK.RES "$GOLDEN/example.res"
expect_row 13 "              ║       Processing  POINTS.TXT                   ║"
expect_row 14 "              ║               to  TAVROK.RES                   ║"
expect_style 13 35 10 "97/44"
expect_cursor 16 1
expect_terminal_restored

new_case not_found_message_is_plain
cp "$EXAMPLES/FS-OS.DAT" .
stop_tmux
printf 'printf "before\\n"\nTERM=xterm-256color %s "%s" /I missing.txt\necho $? > status\nexec sleep 3600\n' \
    "$(bounded_command)" "$TAVROK_BIN" > run.sh
tm new-session -d -s main -x 80 -y 25 "cd '$CASE_DIR' && exec bash run.sh"
wait_exit
expect_status 1
capture
{ printf 'before\n\nInput File MISSING.TXT not found\n\n'; blank_rows_after 4; } > expected.txt
expect_same_file screen.txt expected.txt
expect_style 3 1 10 "39/49"

# Wine never reports a change of the pane's size, and TERM names no description for tavrok.exe,
# which draws a console's cells (lib.sh): the Linux build's cases.
if on_linux; then
new_case resize
copy_examples
start_in_tmux
wait_for "Enter Latitude"
tm resize-window -t main -x 60 -y 20
wait_for "too small"
tm resize-window -t main -x 80 -y 25
wait_for "Enter Latitude"
capture
expect_same_file screen.txt "$GOLDEN/entry_screen.txt"
keys C-c
answer_report
wait_exit

new_case eight_colour_terminal
copy_examples
TEST_TERM=xterm start_in_tmux
wait_for "Enter Latitude"
capture
expect_style 1 15 1 "33/44 bold"    # yellow is bold brown on 8 colours
expect_style 6 35 5 "37/44 bold"    # bright white is bold white
keys C-c
answer_report
wait_exit
fi

new_case fatal_report_waits_for_a_key
copy_examples
printf '*One\r\n1,2,3,4\r\n\r\n' > FS-OS.DAT
start_in_tmux
wait_for "Hit any key to return to system"
capture
expect_contains screen.txt "Input past end of file in module TAVROK   at address 10A0:0130"
answer_report Space
wait_exit
expect_status 1
expect_terminal_restored

finish
