#!/usr/bin/env bash
# The command-line table through the real binary: for each command tail, the mode it runs in and
# where the listing goes (results file and its name, printer), as the files show it afterwards.
source "$(dirname "$0")/lib.sh"

one_position='52\r1\rw\033'
# tail | batch or interactive | results file ("-" for none) | printer used (yes/no)
while IFS='|' read -r tail mode results printer; do
    new_case "$(printf '%s' "$tail" | tr -c 'A-Za-z0-9' '_')"
    copy_examples
    mkdir a
    : > printer.out
    keys=$one_position
    [ "$mode" = batch ] && keys=''
    [ "$printer" = yes ] && keys="\\r$keys"
    # shellcheck disable=SC2086
    TAVROK_PRINTER="$CASE_DIR/printer.out" KEYS=$keys run_tavrok $tail
    expect_status 0
    if [ "$mode" = batch ]; then expect_contains out.txt "Processing  POINTS.TXT"; else
        [ -s out.txt ] && fail "an interactive run ends on a blank screen" || pass
    fi
    if [ "$results" = - ]; then
        [ -z "$(find . -iname '*.res')" ] && pass || fail "a results file was written: $(find . -iname '*.res')"
    else
        expect_contains "$results" "FS north"
        [ "$mode" = batch ] && expect_same_file "$results" "$GOLDEN/example.res"
    fi
    if [ "$printer" = yes ]; then expect_contains printer.out "FS north"; else
        [ -s printer.out ] && fail "the printer was used" || pass
    fi
done <<'TABLE'
|interactive|-|no
/P|interactive|-|yes
/o|interactive|TAVROK.RES|no
/O   survey.res  /P|interactive|SURVEY.RES|yes
/O/P|interactive|TAVROK.RES|yes
/Osurvey.res|interactive|SURVEY.RES|no
/I points.txt|batch|TAVROK.RES|no
/i points.txt /p|batch|-|yes
/I points.txt /O|batch|TAVROK.RES|no
/I points.txt /O out.res /P|batch|OUT.RES|yes
/I /O out.res|interactive|OUT.RES|no
/I|interactive|-|no
/O a/plan.res|interactive|a/PLAN.RES|yes
TABLE

new_case missing_input_file_named_in_upper_case
copy_examples
run_tavrok /i missing.txt /O out.res
expect_status 1
expect_file_text out.txt '\nInput File MISSING.TXT not found\n\n'
expect_no_file OUT.RES

finish
