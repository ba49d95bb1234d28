#!/usr/bin/env bash
# The manual page as a reader gets it: rendered by man (and groff) without a single warning, with
# every section, the build's version, and each environment variable the program reads.
#
#   check_man_page.sh MANUAL_PAGE VERSION SOURCE_FOLDER
#
# Exits 77 (skipped) where man is not installed.
set -u
page=${1:?usage: check_man_page.sh MANUAL_PAGE VERSION SOURCE_FOLDER}
version=${2:?}
src=${3:?}
command -v man > /dev/null || { echo "man is not installed: skipped"; exit 77; }

out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" > "$out" 2> "$err"
status=$?
bad=0
complain() { echo "$*"; bad=$((bad + 1)); }

[ "$status" -eq 0 ] || complain "man ended with status $status"
[ -s "$err" ] && complain "warnings: $(cat "$err")"
for section in NAME SYNOPSIS DESCRIPTION SWITCHES FILES KEYS ENVIRONMENT "EXIT STATUS" NOTES \
    EXAMPLES "SEE ALSO"; do
    grep -qx "$section" "$out" || complain "no section $section"
done
grep -q "^tavrok $version " "$out" || complain "the footer does not name tavrok $version"
# Every variable that the program reads is told under ENVIRONMENT.
environment=$(sed -n '/^ENVIRONMENT$/,/^EXIT STATUS$/p' "$out")
for name in $(grep -rhoE '(getenv|value_of\(environment,) *\(?"[A-Za-z_]+"' "$src" |
              sed -E 's/.*"([A-Za-z_]+)"/\1/' | sort -u); do
    grep -qw -- "$name" <<< "$environment" || complain "ENVIRONMENT does not tell $name"
done
echo "$(wc -l < "$out") lines rendered, $bad problems"
[ "$bad" -eq 0 ]
