#!/usr/bin/env bash
# What GPS positions cost (TAVROK_DATUM): N random positions over Great Britain (fixed seed, the
# same as bench/batch_run.sh) through `tavrok /I`, taken as OSGB36 (no shift), as WGS84 and as
# ETRS89, on one thread (TAVROK_THREADS=1) and on every CPU the process may use, and the start of
# a run of one position for each datum.
#
#   bench/datum_run.sh [TAVROK_BINARY] [N ...]   (default: build/release/tavrok 1000000 10000000)
#
# Within each round the runs of one thread count follow each other (OSGB36, WGS84, ETRS89), and
# the figure is the ratio of each GPS run to the OSGB36 run of the same round, so that a machine
# busy with other work shows as spread, not as a false figure; the table gives the median ratio
# over ROUNDS rounds (default 5) and its range. BASELINE=<binary> (an earlier build) runs the same
# cases in the same rounds, right after this binary's, so that before and after are measured side
# by side; its GPS results must be the same bytes as this binary's (and its OSGB36 results too).
# Every run must list one line per position, and the results of each datum must be the same bytes
# on one thread and on all. The start-up rows time STARTS runs (default 40) of a one-position
# input for each datum and binary, one after the other in turn, and give the median wall time.
#
# PROJ's network access is off, as it is for most users, unless PROJ_NETWORK is set: with it on,
# the runs include what PROJ then does at start.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
bench_arguments "$@"
rounds=${ROUNDS:-5}
starts=${STARTS:-40}
export PROJ_NETWORK=${PROJ_NETWORK:-OFF}
bench_folder tavrok-datum

binaries=(tavrok)
[ -n "$baseline" ] && binaries+=(baseline)
binary_of() { if [ "$1" = baseline ]; then echo "$baseline"; else echo "$tavrok"; fi; }
datums=(OSGB36 WGS84 ETRS89)

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
range() { sort -g | awk 'NR == 1 { a = $1 } { b = $1 } END { printf "%s-%s", a, b }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", (b > 0 ? a / b : 0) }'; }

# One run of `binary` on `datum` with `threads` ("1" or "all"): sets $seconds. Its results must
# hold one line per position, and the same bytes as every other run of that datum.
run_one() {
    local binary=$1 datum=$2 threads=$3 start sum sums
    local -a thread_setting=(-u TAVROK_THREADS)
    [ "$threads" = 1 ] && thread_setting=(TAVROK_THREADS=1)
    rm -f TAVROK.RES
    start=$(date +%s%N)
    env "${thread_setting[@]}" TAVROK_DATUM="$datum" "$(binary_of "$binary")" /I points.txt \
        > /dev/null 2> err.txt < /dev/null || { echo "$binary $datum failed: $(cat err.txt)"; exit 1; }
    seconds=$(seconds_since "$start")
    local lines=$(($(wc -l < TAVROK.RES) - 1))
    [ "$lines" -eq "$n" ] || { echo "$binary $datum listed $lines lines, not $n"; exit 1; }
    sum=$(md5sum < TAVROK.RES)
    sums=sum_$datum
    [ -f "$sums" ] || echo "$sum" > "$sums"
    [ "$sum" = "$(cat "$sums")" ] || { echo "$binary $datum on $threads listed other bytes"; exit 1; }
    rm -f TAVROK.RES
}

printf '%-8s %-6s %-9s %-7s %10s %22s %22s\n' positions threads binary datum "median s" \
    "GPS/OSGB36 median" "range"
for n in "${sizes[@]}"; do
    bench_positions "$n"
    rm -f t_* r_* sum_*
    for ((r = 1; r <= rounds; r++)); do
        for threads in 1 all; do
            for binary in "${binaries[@]}"; do
                for datum in "${datums[@]}"; do
                    run_one "$binary" "$datum" "$threads"
                    echo "$seconds" >> "t_${threads}_${binary}_$datum"
                    [ "$datum" = OSGB36 ] && osgb36=$seconds
                    [ "$datum" != OSGB36 ] && ratio "$seconds" "$osgb36" >> "r_${threads}_${binary}_$datum"
                done
            done
        done
    done
    for threads in 1 all; do
        for binary in "${binaries[@]}"; do
            for datum in "${datums[@]}"; do
                key=${threads}_${binary}_$datum
                if [ "$datum" = OSGB36 ]; then
                    printf '%-9s %-6s %-9s %-7s %10.3f\n' "$n" "$threads" "$binary" "$datum" \
                        "$(median < "t_$key")"
                else
                    printf '%-9s %-6s %-9s %-7s %10.3f %22s %22s\n' "$n" "$threads" "$binary" \
                        "$datum" "$(median < "t_$key")" "$(median < "r_$key")" "$(range < "r_$key")"
                fi
            done
        done
    done
done

# The start of a run: one position, each datum and binary in turn, STARTS times.
n=1
printf 'N5130.25,W00007.50\r\n' > points.txt
rm -f t_* sum_*
for ((s = 1; s <= starts; s++)); do
    for binary in "${binaries[@]}"; do
        for datum in "${datums[@]}"; do
            run_one "$binary" "$datum" 1
            echo "$seconds" >> "t_start_${binary}_$datum"
        done
    done
done
for binary in "${binaries[@]}"; do
    for datum in "${datums[@]}"; do
        printf '%-9s %-6s %-9s %-7s %10s ms, range %s ms\n' start 1 "$binary" "$datum" \
            "$(median < "t_start_${binary}_$datum" | awk '{ printf "%.1f", $1 * 1000 }')" \
            "$(range < "t_start_${binary}_$datum" | awk -F- '{ printf "%.1f-%.1f", $1 * 1000, $2 * 1000 }')"
    done
done
