#!/usr/bin/env bash
# The same bytes on Linux and on Windows: COUNT records made from SEED, then the table of edges
# (EDGES, without its comment lines), listed by the Linux build's listing_table and by the Windows
# build's, must give the same listing byte for byte. Each differing line is shown with its record.
# The values behind the lines are compared too, bit for bit, and their differences counted: a
# double that differs in its last bits without changing a figure of the listing is no fault.
#   compare.sh SEED COUNT EDGES SCRATCH_FOLDER LINUX_TOOL WINDOWS_TOOL_COMMAND...
# WINDOWS_TOOL_COMMAND is the Windows tool after the words that run it under Wine.
set -euo pipefail
usage="usage: compare.sh SEED COUNT EDGES SCRATCH_FOLDER LINUX_TOOL WINDOWS_TOOL_COMMAND..."
[ $# -ge 6 ] || { echo "$usage" >&2; exit 2; }
seed=$1 count=$2 edges=$3 work=$4 linux=$5
shift 5
if [ ! -x "$linux" ]; then
    echo "no Linux listing_table at $linux" >&2
    exit 1
fi
rm -rf "$work" && mkdir -p "$work" && cd "$work"

timeout 120 "$linux" generate "$seed" "$count" random.txt
{ cat random.txt; grep -v '^#' "$edges" | sed 's/$/\r/'; } > records.txt
records=$(wc -l < records.txt)

timeout 300 "$linux" list records.txt linux.res
timeout 300 "$@" list records.txt windows.res
timeout 300 "$linux" doubles records.txt linux.doubles
timeout 300 "$@" doubles records.txt windows.doubles

# The values: how many records differ in any of them, and in which (the columns of "doubles").
awk -v records="$records" '
    BEGIN {
        split("latitude longitude easting northing fs_north fs_east north_angle | " \
              "sin(phi) cos(phi) tan(phi) sin(2phi) sin(4phi) sin(6phi)", name, " ")
    }
    FNR == NR { linux[FNR] = $0; next }
    {
        if ($0 == linux[FNR]) next
        differing++
        n = split(linux[FNR], l, " ")
        split($0, w, " ")
        for (i = 1; i <= n; i++) if (l[i] != w[i]) by[i]++
    }
    END {
        printf "values: %d of %d records differ in some double", differing, records
        for (i = 1; i in name; i++) if (by[i]) printf "; %s in %d", name[i], by[i]
        printf "\n"
    }' linux.doubles windows.doubles

# The listing: line 1 is the header, line n + 1 the n-th record's.
if cmp -s linux.res windows.res; then
    echo "listing: the same $(wc -c < linux.res) bytes for all $records records"
    exit 0
fi
paste -d '\n' <(sed 's/\r$//' records.txt) <(tail -n +2 linux.res | sed 's/\r$//') \
    <(tail -n +2 windows.res | sed 's/\r$//') |
    iconv -f CP437 -t UTF-8 |
    awk '
        { record = $0; getline linux; getline windows; n++ }
        linux != windows {
            differing++
            printf "record %d: %s\n  Linux:   %s\n  Windows: %s\n", n, record, linux, windows
        }
        END { printf "listing: %d of %d lines differ\n", differing, n }' > differences.txt
if [ "$(wc -l < differences.txt)" -le 151 ]; then
    cat differences.txt
else
    head -n 150 differences.txt
    echo "... every one in $work/differences.txt"
    tail -n 1 differences.txt
fi
cmp -s <(head -n 1 linux.res) <(head -n 1 windows.res) || echo "listing: the headers differ"
exit 1
