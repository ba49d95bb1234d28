#!/usr/bin/env bash
# Whole-run benchmark of batch mode: N random positions over Great Britain (fixed seed) through
# `tavrok /I`, timed with its peak memory, beside other runs of the same positions:
#
# - BASELINE=<binary>: another tavrok build (an earlier commit, say), for an A/B comparison;
# - PROJ's `proj` and `cs2cs` (National Grid Transverse Mercator on the Airy ellipsoid), where they
#   are installed.
#
#   bench/batch_run.sh [TAVROK_BINARY] [N ...]      (default: build/release/tavrok 1000000)
#
# The runs alternate (tavrok, then each other run, then tavrok again ...), ROUNDS rounds (default
# 5), and the ratio tavrok / other is taken within each round, so that a noisy machine shows as
# spread, not as a false figure. Each run's results must hold one line per position.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tavrok=$(realpath "${1:-$here/../build/release/tavrok}")
shift || true
sizes=("${@:-1000000}")
rounds=${ROUNDS:-5}
baseline=${BASELINE:+$(realpath "$BASELINE")}
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrok-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$here/../examples/FS-OS.DAT" "$work/"
cd "$work"

tmerc='+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +ellps=airy +units=m'

# Positions in both forms: N5130.25,W00007.50 for tavrok, "lon lat" decimal degrees for PROJ.
generate() {
    awk -v n="$1" 'BEGIN {
        srand(20261222);
        for (i = 0; i < n; i++) {
            lat = 49.9 + rand() * 8.7; lon = -8 + rand() * 9.8;
            ld = int(lat); lm = (lat - ld) * 60;
            a = lon < 0 ? -lon : lon; od = int(a); om = (a - od) * 60;
            printf "N%02d%05.2f,%s%03d%05.2f\r\n", ld, lm, (lon < 0 ? "W" : "E"), od, om > "points.txt";
            printf "%.7f %.7f\n", lon, lat > "points.ll";
        }
    }'
}

# Runs a command under /usr/bin/time; sets $seconds and $peak_kib.
measure() {
    /usr/bin/time -f '%e %M' -o time.txt "$@" > /dev/null 2>&1 < /dev/null
    read -r seconds peak_kib < time.txt
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run of a variant; tavrok variants must list every position.
run_variant() {
    local n=$1 variant=$2
    case $variant in
        tavrok) rm -f TAVROK.RES; measure "$tavrok" /I points.txt ;;
        baseline) rm -f TAVROK.RES; measure "$baseline" /I points.txt ;;
        proj) measure sh -c "proj $tmerc -f %.2f points.ll > proj.out" ;;
        cs2cs) measure sh -c "cs2cs +proj=longlat +ellps=airy +to $tmerc -f %.2f points.ll > cs2cs.out" ;;
    esac
    if [ "$variant" = tavrok ] || [ "$variant" = baseline ]; then
        local lines=$(($(wc -l < TAVROK.RES) - 1))
        [ "$lines" -eq "$n" ] || { echo "$variant listed $lines lines, not $n"; exit 1; }
    fi
    echo "$seconds" >> "t_$variant"
    echo "$peak_kib" >> "m_$variant"
}

per_position() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.3f", t * 1e6 / n }'; }

for n in "${sizes[@]}"; do
    generate "$n"
    echo "== $n positions ($(du -h points.txt | cut -f1) of input), $rounds rounds"
    others=()
    [ -n "$baseline" ] && others+=(baseline)
    command -v proj > /dev/null && others+=(proj)
    command -v cs2cs > /dev/null && others+=(cs2cs)
    rm -f t_* m_* r_*
    for ((r = 1; r <= rounds; r++)); do
        run_variant "$n" tavrok
        t_tavrok=$seconds
        for other in "${others[@]}"; do
            run_variant "$n" "$other"
            awk -v a="$t_tavrok" -v b="$seconds" 'BEGIN { printf "%.4f\n", (b > 0 ? a / b : 0) }' >> "r_$other"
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
done
