#!/usr/bin/env bash
# listing_table lists the shipped example positions as the program's batch run does: the golden
# results file, byte for byte.
#   check_example.sh SOURCE_FOLDER SCRATCH_FOLDER TOOL_COMMAND...
# TOOL_COMMAND is the tool, after the words that run it (the Windows build's emulator under Wine).
set -euo pipefail
source_dir=${1:?usage: check_example.sh SOURCE_FOLDER SCRATCH_FOLDER TOOL_COMMAND...}
work=${2:?}
shift 2
[ $# -gt 0 ] || { echo "no tool command" >&2; exit 2; }
rm -rf "$work" && mkdir -p "$work" && cd "$work"
cp "$source_dir/examples/points.txt" points.txt
timeout 120 "$@" list points.txt listing.res
if ! cmp listing.res "$source_dir/tests/golden/example.res"; then
    diff <(iconv -f CP437 -t UTF-8 listing.res) \
        <(iconv -f CP437 -t UTF-8 "$source_dir/tests/golden/example.res") || true
    exit 1
fi
echo "the example positions give tests/golden/example.res"
