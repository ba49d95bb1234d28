#!/usr/bin/env bash
# listing_table writes what the program's batch run writes: 20,000 records from a seed (those the
# program lists; a record that ends a run is left out), listed by the program into its results file
# and by the tool, give the same bytes.
#   check_program.sh SOURCE_FOLDER SCRATCH_FOLDER TOOL PROGRAM
set -euo pipefail
source_dir=${1:?usage: check_program.sh SOURCE_FOLDER SCRATCH_FOLDER TOOL PROGRAM}
work=${2:?} tool=${3:?} program=${4:?}
rm -rf "$work" && mkdir -p "$work" && cd "$work"
cp "$source_dir/examples/FS-OS.DAT" FS-OS.DAT

timeout 60 "$tool" generate 7 20000 random.txt
timeout 60 "$tool" list random.txt random.res
# The records whose line is no fault report.
paste -d '\n' random.txt <(tail -n +2 random.res) |
    awk '{ record = $0; getline line } line !~ / in module TAVROK / { print record }' > POINTS.TXT
records=$(wc -l < POINTS.TXT)
[ "$records" -gt 15000 ] || { echo "only $records records are listed" >&2; exit 1; }
timeout 60 "$tool" list POINTS.TXT tool.res

status=0
timeout -k 5 120 "$program" /I POINTS.TXT /O PROGRAM.RES > screen.txt 2> errors.txt || status=$?
if [ "$status" -ne 0 ]; then
    echo "the program ended with status $status:" >&2
    cat errors.txt >&2
    exit 1
fi
if ! cmp PROGRAM.RES tool.res; then
    diff <(iconv -f CP437 -t UTF-8 PROGRAM.RES) <(iconv -f CP437 -t UTF-8 tool.res) | head -20
    exit 1
fi
echo "the program and listing_table list the same $records records alike"
