#!/usr/bin/env bash
# NO_COLOR: the screen is drawn as on a terminal without colours (reverse video where the
# background is coloured, bold for bright colours), while the characters, the results file and
# everything else stay as they are. An empty NO_COLOR counts as not set.
source "$(dirname "$0")/lib.sh"
command -v tmux > /dev/null || { echo "tmux is not installed"; exit 1; }

# Types one position and ends the run with ESC.
one_position() {
    type_text "52"; keys Enter
    wait_for "Enter Longitude" || return
    type_text "1"; keys Enter
    wait_for "W/E?" || return
    keys w
    wait_for "Press RETURN" || return
    keys Escape
    wait_exit
}

new_case no_color
copy_examples
export NO_COLOR=1
start_in_tmux /O
unset NO_COLOR
wait_for "Enter Latitude"
capture
expect_same_file screen.txt "$GOLDEN/entry_screen.txt"
expect_style 1 14 52 "39/49 bold reverse"   # the frame: yellow on blue becomes bold, reversed
expect_style 6 35 11 "39/49 bold reverse"   # a control point name
expect_style 1 1 13 "39/49"                 # the resting colours, 7 on 0: plain
type_text "52"; keys Enter
type_text "1"; keys Enter
wait_for "W/E?"
capture
expect_style 14 55 5 "39/49 blink bold reverse"  # the side prompt still blinks
keys w
wait_for "Press RETURN"
keys Escape
wait_exit
expect_status 0
expect_terminal_restored
printf '%s\r\n' "$(head -c 78 "$GOLDEN/example.res")" "52"$'\370'" 0.00'N  1"$'\370'" 0.00'W  16937.11N,  20923.21E  468643E, 234026N   0.4"$'\370'"W of True" > expected.res
expect_same_file TAVROK.RES expected.res

new_case empty_no_color_keeps_the_colours
copy_examples
export NO_COLOR=
start_in_tmux
unset NO_COLOR
wait_for "Enter Latitude"
capture
expect_style 1 14 52 "93/44"
one_position
expect_status 0

new_case batch_files_are_the_same
copy_examples
NO_COLOR=1 run_tavrok /I points.txt
expect_status 0
expect_same_file TAVROK.RES "$GOLDEN/example.res"
expect_same_file out.txt "$GOLDEN/batch_screen.txt"

finish
