# What the whole-run benchmarks share; sourced by them.
#
#   bench_arguments [TAVROK_BINARY] [N ...]
#                        sets tavrok (default: build/release/tavrok), sizes (default: 1M and 10M
#                        positions) and baseline (BASELINE made absolute, or empty)
#   bench_folder NAME    makes a scratch folder (removed on exit) holding the example control
#                        points, and goes into it
#   bench_positions N [LL]
#                        N random positions over Great Britain into points.txt, one record a line
#                        (N5130.25,W00007.50 with CR LF); with LL, the same positions as "lon lat"
#                        in decimal degrees into the file LL. The seed is fixed, so that every
#                        benchmark times the same input.
#   seconds_since START  the seconds since START (a `date +%s%N` reading), to the 0.1 ms

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

bench_arguments() {
    tavrok=$(realpath "${1:-$bench_dir/../build/release/tavrok}")
    shift || true
    sizes=("${@:-1000000 10000000}")
    read -r -a sizes <<< "${sizes[*]}"
    baseline=${BASELINE:+$(realpath "$BASELINE")}
}

bench_folder() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    cp "$bench_dir/../examples/FS-OS.DAT" "$work/"
    cd "$work" || exit 2
}

bench_positions() {
    awk -v n="$1" -v ll="${2:-}" 'BEGIN {
        srand(20261222);
        for (i = 0; i < n; i++) {
            lat = 49.9 + rand() * 8.7; lon = -8 + rand() * 9.8;
            ld = int(lat); lm = (lat - ld) * 60;
            a = lon < 0 ? -lon : lon; od = int(a); om = (a - od) * 60;
            printf "N%02d%05.2f,%s%03d%05.2f\r\n", ld, lm, (lon < 0 ? "W" : "E"), od, om > "points.txt";
            if (ll != "") printf "%.7f %.7f\n", lon, lat > ll;
        }
    }'
}

seconds_since() {
    awk -v a="$1" -v b="$(date +%s%N)" 'BEGIN { printf "%.4f", (b - a) / 1e9 }'
}
