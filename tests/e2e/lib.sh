# Shared helpers of the end-to-end tests. Each test script sources this file, works in a scratch
# folder of its own and drives the real binary ($TAVROK_BIN).
set -u
: "${TAVROK_BIN:?TAVROK_BIN names the tavrok binary}"
: "${TAVROK_SOURCE:?TAVROK_SOURCE names the source tree}"
: "${TAVROK_SCRATCH:=${TMPDIR:-/tmp}/tavrok-e2e}"

EXAMPLES="$TAVROK_SOURCE/examples"
GOLDEN="$TAVROK_SOURCE/tests/golden"
failures=0
checks=0

# A fresh, empty folder for one case; the shell works in it.
new_case() {
    CASE_DIR="$TAVROK_SCRATCH/$(basename "$0" .sh)/$1"
    rm -rf "$CASE_DIR"
    mkdir -p "$CASE_DIR"
    cd "$CASE_DIR" || exit 2
    CASE="$1"
}

pass() { checks=$((checks + 1)); }
fail() {
    checks=$((checks + 1))
    failures=$((failures + 1))
    printf 'FAIL [%s] %s\n' "${CASE:-}" "$*"
}

# Runs tavrok with the given arguments, keys from KEYS (bytes, default none) on standard input;
# standard output goes to out.txt, the exit status to $status.
run_tavrok() {
    printf '%b' "${KEYS:-}" | "$TAVROK_BIN" "$@" > out.txt 2> err.txt
    status=$?
}

expect_status() {
    if [ "$status" -eq "$1" ]; then pass; else fail "exit status $status, expected $1"; fi
}

# The file's bytes equal the expected bytes (a file).
expect_same_file() {
    if cmp -s "$1" "$2"; then pass; else
        fail "$1 differs from $2"
        diff <(od -c "$2") <(od -c "$1") | head -20
    fi
}

# The file holds exactly this text (printf format).
expect_file_text() {
    local file=$1
    shift
    if [ "$(cat "$file" 2>/dev/null; printf x)" = "$(printf "$@"; printf x)" ]; then pass; else
        fail "$file holds something else:"
        diff <(printf "$@") "$file" | head -20
    fi
}

expect_no_file() {
    if [ ! -e "$1" ]; then pass; else fail "$1 exists"; fi
}

expect_contains() {
    if grep -qF -- "$2" "$1"; then pass; else
        fail "$1 lacks: $2"
        head -30 "$1"
    fi
}

copy_examples() { cp "$EXAMPLES/FS-OS.DAT" "$EXAMPLES/points.txt" .; }

finish() {
    printf '%d checks, %d failed\n' "$checks" "$failures"
    [ "$failures" -eq 0 ]
    exit $?
}
