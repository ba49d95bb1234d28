#!/usr/bin/env bash
# compare.sh fails on a listing that differs, and names the record: here the "Windows" tool is the
# Linux one, with one figure of one line of its listing changed afterwards.
#   compare_catches.sh SCRATCH_FOLDER TOOL
set -euo pipefail
work=${1:?usage: compare_catches.sh SCRATCH_FOLDER TOOL} tool=${2:?}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
cat > "$work/tampered.sh" <<'TAMPERED'
#!/usr/bin/env bash
# The tool, but for a listing: a digit of the fifth record's easting (line 6) one higher.
set -euo pipefail
tool=$1
shift
"$tool" "$@"
if [ "$1" = list ]; then
    awk 'NR == 6 { $0 = substr($0, 1, 49) (substr($0, 50, 1) + 1) % 10 substr($0, 51) } { print }' \
        "$3" > "$3.tampered"
    mv "$3.tampered" "$3"
fi
TAMPERED
status=0
bash "$here/compare.sh" 1 1000 "$here/edges.txt" "$work/run" "$tool" \
    bash "$work/tampered.sh" "$tool" > "$work/out.txt" 2>&1 || status=$?
cat "$work/out.txt"
[ "$status" -eq 1 ] || { echo "compare.sh ended with $status, not 1"; exit 1; }
grep -q '^record 5: ' "$work/out.txt" || { echo "compare.sh did not name record 5"; exit 1; }
grep -q '^listing: 1 of [0-9]* lines differ$' "$work/out.txt" ||
    { echo "compare.sh did not count one line"; exit 1; }
echo "compare.sh found the changed line"
