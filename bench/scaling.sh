#!/usr/bin/env bash
# How batch mode scales with cores: N random positions over Great Britain (fixed seed, the same as
# bench/batch_run.sh) from a regular file into a results file, and the same through a pipe
# (`cat points.txt | tavrok /I /dev/stdin`), on 2, 4, 8 and all the cores the process may use
# (taskset, for cat too), the default thread count against TAVROK_THREADS=1 on the same cores,
# beside the I/O floor of the same way in (bench/io_floor.c: read the lines, write 80 bytes for
# each, nothing else; through the same pipe for the pipe's floor).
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

# One run on the first $1 CPUs, its input from the file or through a pipe ($3): sets $seconds
# (wall clock), $peak_kib and $cpu_seconds (the program's, not cat's); a tavrok run's results must
# hold one line per position and the same bytes as every other.
run_on() {
    local cores=$1 what=$2 way=$3 start input=points.txt
    local -a program
    rm -f TAVROK.RES
    [ "$way" = pipe ] && input=/dev/stdin
    case $what in
        floor) program=(./io_floor "$input" TAVROK.RES) ;;
        one) program=(env TAVROK_THREADS=1 "$tavrok" /I "$input") ;;
        default) program=(env -u TAVROK_THREADS "$tavrok" /I "$input") ;;
        baseline_one) program=(env TAVROK_THREADS=1 "$baseline" /I "$input") ;;
        baseline_default) program=(env -u TAVROK_THREADS "$baseline" /I "$input") ;;
    esac
    start=$(date +%s%N)
    if [ "$way" = pipe ]; then
        taskset -c "$(cpu_list "$cores")" cat points.txt |
            taskset -c "$(cpu_list "$cores")" /usr/bin/time -f '%M %U %S' -o time.txt "${program[@]}"
    else
        taskset -c "$(cpu_list "$cores")" /usr/bin/time -f '%M %U %S' -o time.txt "${program[@]}" < /dev/null
    fi > /dev/null 2>&1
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
        for way in file pipe; do
            for c in "${counts[@]}"; do
                run_on "$c" one "$way"
                t_one=$seconds
                cpu_one=$cpu_seconds
                echo "$t_one" >> "t_one_${way}_$c"
                run_on "$c" default "$way"
                t_default=$seconds
                echo "$peak_kib" >> "m_${way}_$c"
                ratio "$cpu_seconds" "$cpu_one" >> "r_cpu_${way}_$c"
                run_on "$c" floor "$way"
                t_floor=$seconds
                ratio "$t_default" "$t_one" >> "r_default_${way}_$c"
                ratio "$t_floor" "$t_one" >> "r_floor_${way}_$c"
                # The ideal of this pair: max(1/c, floor / one thread); how far = ratio / ideal.
                awk -v d="$t_default" -v o="$t_one" -v f="$t_floor" -v c="$c" 'BEGIN {
                    ideal = 1 / c; if (f / o > ideal) ideal = f / o; printf "%.4f\n", ideal }' >> "r_ideal_${way}_$c"
                awk -v d="$t_default" -v o="$t_one" -v f="$t_floor" -v c="$c" 'BEGIN {
                    ideal = 1 / c; if (f / o > ideal) ideal = f / o; printf "%.4f\n", d / o / ideal }' >> "r_far_${way}_$c"
                if [ "$c" = "$all" ]; then
                    ratio "$t_default" "$t_floor" >> "r_default_floor_$way"
                    if [ -n "$baseline" ]; then
                        run_on "$c" baseline_one "$way"
                        ratio "$t_one" "$seconds" >> "r_baseline_one_$way"
                        run_on "$c" baseline_default "$way"
                        ratio "$t_default" "$seconds" >> "r_baseline_default_$way"
                    fi
                fi
            done
        done
    done
    for way in file pipe; do
        printf '%s: one thread on all cores: median %s s; I/O floor / one thread: %s\n' "$way" \
            "$(median < "t_one_${way}_$all")" "$(spread "r_floor_${way}_$all")"
    done
    echo "| input | cores | default / one thread | ideal | how far | CPU time / one thread's | peak memory |"
    echo "|---|---|---|---|---|---|---|"
    for way in file pipe; do
        for c in "${counts[@]}"; do
            printf '| %s | %s | %s | %s | %s× | %s | %s KiB |\n' "$way" "$c" \
                "$(spread "r_default_${way}_$c")" "$(median < "r_ideal_${way}_$c")" \
                "$(spread "r_far_${way}_$c")" "$(spread "r_cpu_${way}_$c")" \
                "$(sort -n "m_${way}_$c" | tail -1)"
        done
    done
    for way in file pipe; do
        printf '%s, all cores: default / I/O floor: %s\n' "$way" "$(spread "r_default_floor_$way")"
        if [ -n "$baseline" ]; then
            printf '%s, one thread / baseline one thread: %s\n' "$way" "$(spread "r_baseline_one_$way")"
            printf '%s, all cores: default / baseline default: %s\n' "$way" \
                "$(spread "r_baseline_default_$way")"
        fi
    done
done
