#!/usr/bin/env bash
# Batch runs from a pipe: `cat points.txt | tavrok /I /dev/stdin /O out.res` over N random
# positions (the same fixed seed as batch_run.sh), with TAVROK_THREADS unset (every CPU the process
# may use) and with TAVROK_THREADS=1, beside BASELINE=<binary> (another tavrok build, an earlier
# commit say) run the same two ways; and the line latency of a slow pipe: how long after its
# record's line end a line reaches the results file, for records written one at a time.
#
#   BASELINE=old/tavrok bench/pipe_run.sh [TAVROK_BINARY] [N]   (default: build/release/tavrok 2000000)
#
# The runs alternate within each of ROUNDS rounds (default 5) and the ratios are taken per round,
# so that a noisy machine shows as spread. Every run's results file must be the same bytes.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
tavrok=$(realpath "${1:-$here/../build/release/tavrok}")
n=${2:-2000000}
rounds=${ROUNDS:-5}
baseline=${BASELINE:+$(realpath "$BASELINE")}
for binary in "$tavrok" ${baseline:+"$baseline"}; do
    [ -x "$binary" ] || { echo "$binary is no program" >&2; exit 2; }
done
bench_folder tavrok-pipe-bench
bench_positions "$n"

# Runs one binary from the pipe; sets $seconds (wall clock) and keeps its results as $2.res.
timed() {
    local binary=$1 name=$2 threads=$3 start
    rm -f OUT.RES
    start=$(date +%s%N)
    if [ -n "$threads" ]; then
        cat points.txt | TAVROK_THREADS=$threads "$binary" /I /dev/stdin /O out.res > /dev/null 2>&1
    else
        cat points.txt | env -u TAVROK_THREADS "$binary" /I /dev/stdin /O out.res > /dev/null 2>&1
    fi
    seconds=$(seconds_since "$start")
    mv OUT.RES "$name.res"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "$n positions through a pipe, $rounds rounds"
printf '%-6s %9s %9s %9s %9s  %s\n' round all one base_all base_one \
    "all/one${baseline:+ all/base_all one/base_one}"
for ((r = 1; r <= rounds; r++)); do
    timed "$tavrok" all ""
    all=$seconds
    timed "$tavrok" one 1
    one=$seconds
    cmp -s all.res one.res || { echo "results differ between thread counts" >&2; exit 1; }
    line="$(ratio "$all" "$one")"
    base_all=- base_one=-
    if [ -n "$baseline" ]; then
        timed "$baseline" base_all ""
        base_all=$seconds
        timed "$baseline" base_one 1
        base_one=$seconds
        cmp -s all.res base_all.res || { echo "results differ from the baseline's" >&2; exit 1; }
        line="$line $(ratio "$all" "$base_all") $(ratio "$one" "$base_one")"
    fi
    printf '%-6s %9s %9s %9s %9s  %s\n' "$r" "$all" "$one" "$base_all" "$base_one" "$line"
done

# Line latency: records written one at a time, 50 ms apart, into a FIFO; after each, the time
# until the results file holds its line (python3 writes and looks, so that no process start is in
# the figure).
latency() {
    local binary=$1 threads=$2
    rm -f OUT.RES positions
    mkfifo positions
    TAVROK_THREADS=$threads "$binary" /I positions /O out.res < /dev/null > /dev/null 2>&1 &
    local pid=$!
    python3 - "$threads" << 'PYTHON'
import os, sys, time
records = open("points.txt", "rb").read().split(b"\r\n")[:40]
took = []
with open("positions", "wb", buffering=0) as fifo:
    for i, record in enumerate(records, 1):
        start = time.monotonic()
        fifo.write(record + b"\r\n")
        while True:
            try:
                if os.stat("OUT.RES").st_size >= 80 * (i + 1):
                    break
            except FileNotFoundError:
                pass
            if time.monotonic() - start > 5:
                sys.exit("no line in 5 s")
            time.sleep(0.0001)
        took.append((time.monotonic() - start) * 1e6)
        time.sleep(0.05)
took.sort()
print("line latency, %s threads: median %.0f us, worst %.0f us (%d records)"
      % (sys.argv[1], took[len(took) // 2], took[-1], len(took)))
PYTHON
    wait "$pid" || true
    rm -f positions
}
latency "$tavrok" "$(nproc)"
latency "$tavrok" 1
if [ -n "$baseline" ]; then
    latency "$baseline" "$(nproc)"
    latency "$baseline" 1
fi
