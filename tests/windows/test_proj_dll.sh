#!/usr/bin/env bash
# Where tavrok.exe looks for PROJ's DLL, run under Wine: never in the current folder (the data
# folder, where a DLL dropped there must not run), in the program's folder; a DLL there that is
# not PROJ is named, and without a DLL the run ends at start with the names looked for; the same
# for the DLL that TAVROK_PROJ_LIBRARY names.
#   TAVROK_WINE_RUN: the command that runs a Windows program of the build (wine_run.sh FOLDER)
#   TAVROK_EXE, FAKE_PROJ: tavrok.exe, and a DLL named proj_9_1.dll without PROJ's functions
source "$(dirname "$0")/../e2e/lib.sh"
: "${TAVROK_WINE_RUN:?}" "${TAVROK_EXE:?}" "${FAKE_PROJ:?}"
read -r -a wine_run <<< "$TAVROK_WINE_RUN"

gps_run() {  # gps_run PROGRAM: a GPS batch run of the examples
    TAVROK_DATUM=WGS84 bounded "${wine_run[@]}" "$1" /I points.txt /O GPS.RES > out.txt 2> err.txt
    status=$?
}

new_case no_proj_library
copy_examples
gps_run "$TAVROK_EXE"
expect_status 1
expect_contains err.txt "no PROJ library in the program's folder or the system's (looked for proj_9_20.dll down to proj_9_1.dll, proj_9.dll or proj.dll)"
expect_no_file GPS.RES

new_case a_dll_in_the_current_folder_is_not_loaded
copy_examples
cp "$FAKE_PROJ" proj_9_1.dll
gps_run "$TAVROK_EXE"
expect_status 1
expect_contains err.txt "no PROJ library in the program's folder or the system's"
expect_no_file GPS.RES

new_case a_dll_beside_the_program_that_is_not_proj
copy_examples
mkdir bin
cp "$TAVROK_EXE" bin/tavrok.exe
cp "$FAKE_PROJ" bin/proj_9_1.dll
gps_run bin/tavrok.exe
expect_status 1
expect_contains err.txt "proj_9_1.dll has no proj_context_create"
expect_no_file GPS.RES

# TAVROK_PROJ_LIBRARY names the DLL instead: by its whole path it is loaded wherever it is (and
# found to lack PROJ's functions); by its name alone it is looked for only in the program's folder
# and the system's, so the one in the current folder is never loaded; a name with a folder that
# is not a whole path is refused. The message names the variable and its value.
# value (@ for the case folder, as Windows names it) | what standard error says
row=0
while IFS='|' read -r value said; do
    row=$((row + 1))
    new_case "named_${row}_$(printf '%s' "$value" | tr -c 'A-Za-z0-9' '_')"
    copy_examples
    cp "$FAKE_PROJ" fake_proj.dll
    mkdir sub
    cp "$FAKE_PROJ" sub/fake_proj.dll
    value=${value//@/Z:$CASE_DIR}
    said=${said//@/Z:$CASE_DIR}
    TAVROK_PROJ_LIBRARY=$value gps_run "$TAVROK_EXE"
    expect_status 1
    expect_file_text err.txt 'tavrok: TAVROK_DATUM=WGS84: PROJ has no way from WGS84 to OSGB36 (%s)\n' "$said"
    expect_no_file GPS.RES
done <<'TABLE'
@/fake_proj.dll|TAVROK_PROJ_LIBRARY=@/fake_proj.dll has no proj_context_create
@\sub\fake_proj.dll|TAVROK_PROJ_LIBRARY=@\sub\fake_proj.dll has no proj_context_create
fake_proj.dll|TAVROK_PROJ_LIBRARY=fake_proj.dll: it or a library it needs is in neither the program's folder nor the system's
fake_proj|TAVROK_PROJ_LIBRARY=fake_proj: it or a library it needs is in neither the program's folder nor the system's
sub\fake_proj.dll|TAVROK_PROJ_LIBRARY=sub\fake_proj.dll: a library is looked for by its name alone or its whole path
./fake_proj.dll|TAVROK_PROJ_LIBRARY=./fake_proj.dll: a library is looked for by its name alone or its whole path
TABLE

# Beside the program, the name alone is enough.
new_case named_beside_the_program
copy_examples
mkdir bin
cp "$TAVROK_EXE" bin/tavrok.exe
cp "$FAKE_PROJ" bin/fake_proj.dll
TAVROK_PROJ_LIBRARY=fake_proj.dll gps_run bin/tavrok.exe
expect_status 1
expect_contains err.txt "(TAVROK_PROJ_LIBRARY=fake_proj.dll has no proj_context_create)"

finish
