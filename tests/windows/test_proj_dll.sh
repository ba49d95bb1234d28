#!/usr/bin/env bash
# Where tavrok.exe looks for PROJ's DLL, run under Wine: never in the current folder (the data
# folder, where a DLL dropped there must not run), in the program's folder; a DLL there that is
# not PROJ is named, and without a DLL the run ends at start with the names looked for.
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

finish
