#!/usr/bin/env bash
# Whole-run benchmark of batch mode: N random positions over Great Britain (fixed seed) through
# `tavrok /I`, timed with its peak memory, beside other runs of the same positions:
#
# - one_thread: the same binary with TAVROK_THREADS=1 (the plain loop), while `tavrok` runs with
#   TAVROK_THREADS unset (every CPU the process may use);
# - BASELINE=<binary>: another tavrok build (an earlier commit, say), for an A/B comparison, run
#   with TAVROK_THREADS=1 like one_thread, so that one_thread / baseline compares single threads;
# - PROJ's `proj` and `cs2cs` (National Grid Transverse Mercator on the Airy ellipsoid), where they
#   are installed and PROJ is not 0;
# - with GPS=1: gps and gps_one_thread, the same binary with TAVROK_DATUM=WGS84 (every position
#   shifted to OSGB36 through PROJ), on every CPU and on one thread, so that tavrok/gps and
#   one_thread/gps_one_thread per round give what the shift costs.
#
#   bench/batch_run.sh [TAVROK_BINARY] [N ...]   (default: build/release/tavrok 1000000 10000000)
#
# The runs alternate (tavrok, then each other run, then tavrok again ...), ROUNDS rounds (default
# 5), and the ratio tavrok / other is taken within each round, so that a noisy machine shows as
# spread, not as a false figure; so is one_thread / baseline. Each run's results must hold one line
# per position, and every tavrok variant's results file must be the same bytes.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
bench_arguments "$@"
rounds=${ROUNDS:-5}
export PROJ_NETWORK=OFF  # the GPS runs never wait on the network
bench_folder tavrok-bench

tmerc='+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +ellps=airy +units=m'


# Runs a command under /usr/bin/time; sets $seconds (wall clock, to the millisecond) and $peak_kib.
measure() {
    local start
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o time.txt "$@" > /dev/null 2>&1 < /dev/null
    seconds=$(seconds_since "$start")
    read -r peak_kib < time.txt
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run of a variant; tavrok variants must list every position.
run_variant() {
    local n=$1 variant=$2
    case $variant in
        tavrok) rm -f TAVROK.RES; measure env -u TAVROK_THREADS -u TAVROK_DATUM "$tavrok" /I points.txt ;;
        one_thread) rm -f TAVROK.RES; measure env -u TAVROK_DATUM TAVROK_THREADS=1 "$tavrok" /I points.txt ;;
        baseline) rm -f TAVROK.RES; measure env -u TAVROK_DATUM TAVROK_THREADS=1 "$baseline" /I points.txt ;;
        gps) rm -f TAVROK.RES; measure env -u TAVROK_THREADS TAVROK_DATUM=WGS84 "$tavrok" /I points.txt ;;
        gps_one_thread)
            rm -f TAVROK.RES; measure env TAVROK_THREADS=1 TAVROK_DATUM=WGS84 "$tavrok" /I points.txt ;;
        proj) measure sh -c "proj $tmerc -f %.2f points.ll > proj.out" ;;
        cs2cs) measure sh -c "cs2cs +proj=longlat +ellps=airy +to $tmerc -f %.2f points.ll > cs2cs.out" ;;
    esac
    if [ -f TAVROK.RES ]; then
        local lines=$(($(wc -l < TAVROK.RES) - 1))
        [ "$lines" -eq "$n" ] || { echo "$variant listed $lines lines, not $n"; exit 1; }
        local sum sums=results.sum
        [[ $variant == gps* ]] && sums=results_gps.sum  # shifted positions: bytes of their own
        sum=$(md5sum < TAVROK.RES)
        [ -f "$sums" ] || echo "$sum" > "$sums"
        [ "$sum" = "$(cat "$sums")" ] || { echo "$variant listed other bytes"; exit 1; }
        rm -f TAVROK.RES
    fi
    echo "$seconds" >> "t_$variant"
    echo "$peak_kib" >> "m_$variant"
}

per_position() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.3f", t * 1e6 / n }'; }

for n in "${sizes[@]}"; do
    # Positions in both forms: N5130.25,W00007.50 for tavrok, "lon lat" decimal degrees for PROJ.
    bench_positions "$n" points.ll
    echo "== $n positions ($(du -h points.txt | cut -f1) of input), $rounds rounds"
    others=(one_thread)
    [ -n "$baseline" ] && others+=(baseline)
    [ "${GPS:-0}" = 1 ] && others+=(gps gps_one_thread)
    if [ "${PROJ:-1}" = 1 ]; then  # PROJ=0 leaves PROJ's tools out
        command -v proj > /dev/null && others+=(proj)
        command -v cs2cs > /dev/null && others+=(cs2cs)
    fi
    rm -f t_* m_* r_* results.sum results_gps.sum
    for ((r = 1; r <= rounds; r++)); do
        run_variant "$n" tavrok
        t_tavrok=$seconds
        for other in "${others[@]}"; do
            run_variant "$n" "$other"
            awk -v a="$t_tavrok" -v b="$seconds" 'BEGIN { printf "%.4f\n", (b > 0 ? a / b : 0) }' >> "r_$other"
            [ "$other" = one_thread ] && t_one=$seconds
            if [ "$other" = baseline ]; then
                awk -v a="$t_one" -v b="$seconds" 'BEGIN { printf "%.4f\n", (b > 0 ? a / b : 0) }' >> r_single
            fi
            if [ "$other" = gps_one_thread ]; then
                awk -v a="$t_one" -v b="$seconds" 'BEGIN { printf "%.4f\n", (b > 0 ? a / b : 0) }' >> r_gps_single
            fi
        done
    done
    t=$(median < t_tavrok)
    printf 'tavrok: median %.3f s, %.0f positions/s, %s us/position, peak memory %s KiB\n' \
        "$t" "$(awk -v n="$n" -v t="$t" 'BEGIN { print (t > 0 ? n / t : 0) }')" \
        "$(per_position "$n" "$t")" "$(sort -n m_tavrok | tail -1)"
    for other in "${others[@]}"; do
        t=$(median < "t_$other")
        printf '%s: median %.3f s, %s us/position, peak memory %s KiB; tavrok/%s per round: %s(median %s)\n' \
            "$other" "$t" "$(per_position "$n" "$t")" "$(sort -n "m_$other" | tail -1)" "$other" \
            "$(tr '\n' ' ' < "r_$other")" "$(median < "r_$other")"
    done
    if [ -f r_single ]; then
        printf 'one_thread/baseline per round: %s(median %s)\n' "$(tr '\n' ' ' < r_single)" \
            "$(median < r_single)"
    fi
    if [ -f r_gps_single ]; then
        printf 'one_thread/gps_one_thread per round: %s(median %s)\n' \
            "$(tr '\n' ' ' < r_gps_single)" "$(median < r_gps_single)"
    fi
done
