#!/usr/bin/env bash
# How batch mode scales with cores: N random positions over Great Britain (fixed seed, the same as
# bench/batch_run.sh) from a regular file into a results file, on 2, 4, 8 and all the cores the
# process may use (taskset), the default thread count against TAVROK_THREADS=1 on the same cores,
# beside the I/O floor (bench/io_floor.c: read the lines, write 80 bytes for each, nothing else).
#
#   bench/scaling.sh [TAVROK_BINARY] [N ...]   (default: build/release/tavrok 1000000 10000000)
#
# Every figure is a ratio of two runs made one right after the other (pair by pair, ROUNDS rounds,
# default 3), so that a machine loaded by other work shows as spread, not as a false figure; the
# table gives the median and the range. The ideal for c cores is max(1/c, I/O floor / one thread):
# no run can beat either bound. BASELINE=<binary> adds another build (an earlier commit, say): its
# one thread against this one's, and its default against this one's on all cores. Each run must
# list one line per position, and every tavrok run the same bytes. The CPU time (user and system)
# of the default against one thread's tells what the threads cost beyond the work itself, which a
# machine busy with other work does not hide.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
bench_arguments "$@"
rounds=${ROUNDS:-3}
bench_folder tavrok-scaling
"${CC:-cc}" -O2 -o io_floor "$here/io_floor.c"

# The CPUs this process may run on, in order, and the core counts to try.
mapfile -t cpus < <(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | awk -F- '{ b = NF > 1 ? $2 : $1; for (i = $1; i <= b; i++) print i }')
all=${#cpus[@]}
counts=()
for c in 2 4 8; do [ "$c" -lt "$all" ] && counts+=("$c"); done
counts+=("$all")
cpu_list() { local IFS=,; echo "${cpus[*]:0:$1}"; }

# One run on the first $1 CPUs: sets $seconds (wall clock) and $peak_kib; a tavrok run's results
# must hold one line per position and the same bytes as every other.
run_on() {
    local cores=$1 what=$2 start
    rm -f TAVROK.RES
    start=$(date +%s%N)
    case $what in
        floor) taskset -c "$(cpu_list "$cores")" /usr/bin/time -f '%M %U %S' -o time.txt ./io_floor points.txt TAVROK.RES ;;
        one) taskset -c "$(cpu_list "$cores")" /usr/bin/time -f '%M %U %S' -o time.txt env TAVROK_THREADS=1 "$tavrok" /I points.txt ;;
        default) taskset -c "$(cpu_list "$cores")" /usr/bin/time -f '%M %U %S' -o time.txt env -u TAVROK_THREADS "$tavrok" /I points.txt ;;
        baseline_one) taskset -c "$(cpu_list "$cores")" /usr/bin/time -f '%M %U %S' -o time.txt env TAVROK_THREADS=1 "$baseline" /I points.txt ;;
        baseline_default) taskset -c "$(cpu_list "$cores")" /usr/bin/time -f '%M %U %S' -o time.txt env -u TAVROK_THREADS "$baseline" /I points.txt ;;
    esac > /dev/null 2>&1 < /dev/null
    seconds=$(seconds_since "$start")
    read -r peak_kib user_s sys_s < time.txt
    cpu_seconds=$(awk -v u="$user_s" -v s="$sys_s" 'BEGIN { printf "%.4f", u + s }')
    if [ "$what" != floor ]; then
        local lines=$(($(wc -l < TAVROK.RES) - 1)) sum
        [ "$lines" -eq "$n" ] || { echo "$what on $cores cores listed $lines lines, not $n"; exit 1; }
        sum=$(md5sum < TAVROK.RES)
        [ -f results.sum ] || echo "$sum" > results.sum
        [ "$sum" = "$(cat results.sum)" ] || { echo "$what on $cores cores listed other bytes"; exit 1; }
    fi
    rm -f TAVROK.RES
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", (b > 0 ? a / b : 0) }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
range() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f-%.2f", lo, hi }'; }
# median (range) of a file of ratios
spread() { printf '%s (%s)' "$(median < "$1")" "$(range < "$1")"; }

for n in "${sizes[@]}"; do
    bench_positions "$n"
    rm -f r_* m_* t_* results.sum
    echo "== $n positions ($(du -h points.txt | cut -f1) of input), $rounds rounds, $all cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
    for ((r = 1; r <= rounds; r++)); do
        for c in "${counts[@]}"; do
            run_on "$c" one
            t_one=$seconds
            cpu_one=$cpu_seconds
            echo "$t_one" >> "t_one_$c"
            run_on "$c" default
            t_default=$seconds
            echo "$peak_kib" >> "m_$c"
            ratio "$cpu_seconds" "$cpu_one" >> "r_cpu_$c"
            run_on "$c" floor
            t_floor=$seconds
            ratio "$t_default" "$t_one" >> "r_default_$c"
            ratio "$t_floor" "$t_one" >> "r_floor_$c"
            # The ideal of this pair: max(1/c, floor / one thread); how far = ratio / ideal.
            awk -v d="$t_default" -v o="$t_one" -v f="$t_floor" -v c="$c" 'BEGIN {
                ideal = 1 / c; if (f / o > ideal) ideal = f / o; printf "%.4f\n", ideal }' >> "r_ideal_$c"
            awk -v d="$t_default" -v o="$t_one" -v f="$t_floor" -v c="$c" 'BEGIN {
                ideal = 1 / c; if (f / o > ideal) ideal = f / o; printf "%.4f\n", d / o / ideal }' >> "r_far_$c"
            if [ "$c" = "$all" ]; then
                ratio "$t_default" "$t_floor" >> r_default_floor
                if [ -n "$baseline" ]; then
                    run_on "$c" baseline_one
                    ratio "$t_one" "$seconds" >> r_baseline_one
                    run_on "$c" baseline_default
                    ratio "$t_default" "$seconds" >> r_baseline_default
                fi
            fi
        done
    done
    printf 'one thread on all cores: median %s s; I/O floor / one thread: %s\n' \
        "$(median < "t_one_$all")" "$(spread "r_floor_$all")"
    echo "| cores | default / one thread | ideal | how far | CPU time / one thread's | peak memory |"
    echo "|---|---|---|---|---|---|"
    for c in "${counts[@]}"; do
        printf '| %s | %s | %s | %s× | %s | %s KiB |\n' "$c" "$(spread "r_default_$c")" \
            "$(median < "r_ideal_$c")" "$(spread "r_far_$c")" "$(spread "r_cpu_$c")" \
            "$(sort -n "m_$c" | tail -1)"
    done
    printf 'all cores: default / I/O floor: %s\n' "$(spread r_default_floor)"
    if [ -n "$baseline" ]; then
        printf 'one thread / baseline one thread: %s\n' "$(spread r_baseline_one)"
        printf 'all cores: default / baseline default: %s\n' "$(spread r_baseline_default)"
    fi
done
