#!/usr/bin/env bash
# Batch runs end to end: results files byte for byte, what the screen shows, the not-found
# messages, the case of file names and the guard that keeps the inputs safe.
source "$(dirname "$0")/lib.sh"

new_case example
copy_examples
run_tavrok /I points.txt
expect_status 0
expect_same_file TAVROK.RES "$GOLDEN/example.res"
expect_same_file out.txt "$GOLDEN/batch_screen.txt"

new_case lower_case_switches_and_names
copy_examples
mv points.txt Points.Txt
run_tavrok /i points.txt /o survey.res
expect_status 0
expect_same_file SURVEY.RES "$GOLDEN/example.res"
expect_no_file TAVROK.RES
expect_contains out.txt "Processing  POINTS.TXT"
expect_contains out.txt "to  SURVEY.RES"

new_case replaces_a_results_file_whatever_its_case
copy_examples
printf 'old contents\r\n' > tavrok.res
run_tavrok /I points.txt
expect_status 0
expect_same_file tavrok.res "$GOLDEN/example.res"
expect_no_file TAVROK.RES

new_case exact_name_wins_then_byte_order
copy_examples
mv FS-OS.DAT fs-os.dat
cp fs-os.dat Fs-Os.dat
printf '*Bad\r\n1,2,3,4\r\n' > fS-oS.dAt
run_tavrok /I POINTS.TXT
expect_status 0
expect_same_file TAVROK.RES "$GOLDEN/example.res"

new_case folders_match_whatever_their_case
mkdir -p Data/Out
copy_examples
mv points.txt Data/Input.txt
run_tavrok /I data/input.txt /O data/out/result.res
expect_status 0
expect_same_file Data/Out/RESULT.RES "$GOLDEN/example.res"

new_case missing_input_file
copy_examples
run_tavrok /I missing.txt
expect_status 1
expect_file_text out.txt '\nInput File MISSING.TXT not found\n\n'
expect_no_file TAVROK.RES
expect_no_file MISSING.TXT

new_case empty_input_file_is_missing_and_deleted
copy_examples
: > EMPTY.TXT
run_tavrok /I empty.txt /O out.res
expect_status 1
expect_file_text out.txt '\nInput File EMPTY.TXT not found\n\n'
expect_no_file EMPTY.TXT
expect_no_file OUT.RES

new_case missing_control_points
cp "$EXAMPLES/points.txt" .
run_tavrok /I points.txt
expect_status 1
expect_file_text out.txt '\nFS-OS.DAT not found.\n\n'
expect_no_file TAVROK.RES
expect_no_file FS-OS.DAT

new_case empty_control_points_deleted
cp "$EXAMPLES/points.txt" .
: > FS-OS.DAT
run_tavrok /I points.txt
expect_status 1
expect_file_text out.txt '\nFS-OS.DAT not found.\n\n'
expect_no_file FS-OS.DAT

new_case printer_only_goes_nowhere_else
copy_examples
printf '' > printer.out
TAVROK_PRINTER="$CASE_DIR/printer.out" KEYS='\r' run_tavrok /I points.txt /P
expect_status 0
expect_no_file TAVROK.RES
expect_contains out.txt "to  printer"

new_case results_file_same_as_input
copy_examples
cp points.txt keep.txt
run_tavrok /I points.txt /O POINTS.TXT
expect_status 1
expect_same_file points.txt keep.txt
expect_contains out.txt "Results file POINTS.TXT is the input file POINTS.TXT"
expect_no_file TAVROK.RES

# The input named another way is still the input: the guard compares the files, not the names.
#   the systems the name holds for (both, windows) | the results file's name (@: the case folder)
row=0
while IFS='|' read -r systems name; do
    row=$((row + 1))
    [ "$systems" = windows ] && on_linux && continue
    new_case "results_file_is_the_input_named_another_way_$row"
    copy_examples
    mkdir sub
    cp points.txt keep.txt
    folder=$CASE_DIR
    on_linux || folder=Z:$CASE_DIR
    run_tavrok /I points.txt /O "${name//@/$folder}"
    expect_status 1
    expect_same_file points.txt keep.txt
    expect_contains out.txt "is the input file POINTS.TXT"
done <<'TABLE'
both|./points.txt
both|sub/../Points.txt
both|@/points.txt
windows|.\points.txt
windows|sub\..\POINTS.TXT
windows|.\sub/..\points.txt
TABLE

# A name in UTF-8 is the file of that name (on Windows through the command line's UTF-16), and
# shows in code page 437, "?" for a letter it lacks.
new_case names_in_utf8
copy_examples
mv points.txt Łódź.txt
run_tavrok /I Łódź.txt /O Łódź.res
expect_status 0
expect_contains out.txt "Processing  ?óD?.TXT"
expect_contains out.txt "to  ?óD?.RES"
expect_same_file ŁóDź.RES "$GOLDEN/example.res"

new_case results_file_linked_to_control_points
copy_examples
cp FS-OS.DAT keep.dat
ln FS-OS.DAT LINK.RES
run_tavrok /I points.txt /O link.res
expect_status 1
expect_same_file FS-OS.DAT keep.dat
expect_contains out.txt "is the input file FS-OS.DAT"

new_case interactive_results_file_same_as_control_points
copy_examples
cp FS-OS.DAT keep.dat
run_tavrok /O fs-os.dat
expect_status 1
expect_same_file FS-OS.DAT keep.dat

new_case past_end_keeps_the_lines_listed
copy_examples
printf 'N5130.25,W00007.50\r\nN5707.50,W00406.25\r\nN5000' > cut.txt
run_tavrok /I cut.txt
expect_status 1
expect_contains out.txt "Input past end of file in module TAVROK   at address 10A0:0112"
head -c 240 "$GOLDEN/example.res" > expected.res
expect_same_file TAVROK.RES expected.res

# A pipeline both ways, as a shell (or cmd.exe) makes it: positions from a pipe, the listing into
# one, under the names that mean standard input and output.
new_case pipe_in_and_pipe_out
copy_examples
cat points.txt | bounded "$TAVROK_BIN" /I /dev/stdin /O /dev/stdout 2> err.txt | cat > listed.res
status=${PIPESTATUS[1]}
expect_status 0
expect_same_file listed.res "$GOLDEN/example.res"
expect_no_file TAVROK.RES

finish
