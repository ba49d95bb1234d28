#!/usr/bin/env bash
# A packager's build and its Debian package, checked as a user of the package would: the build is
# the program alone; the package has its name, control fields, dependencies and files; and the
# program unpacked from it converts the examples into the same results file as the build's own.
#
#   check_package.sh BUILD_FOLDER REFERENCE_BINARY
#
# BUILD_FOLDER is a build with BUILD_TESTING=OFF in which `cpack -G DEB` has run;
# REFERENCE_BINARY is the program of the tested build (build/release/tavrok).
set -u
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: check_package.sh BUILD_FOLDER REFERENCE_BINARY}" && pwd)
reference=$(realpath "${2:?}")
version=$(sed -nE 's/^project\(tavrok VERSION ([0-9.]+).*/\1/p' "$source_dir/CMakeLists.txt")
arch=$(dpkg --print-architecture)
deb="$build/tavrok_${version}_${arch}.deb"
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrok-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
bad=0
checks=0
check() {
    checks=$((checks + 1))
    if eval "$1"; then :; else echo "FAIL: $2"; bad=$((bad + 1)); fi
}

# The build holds the program and nothing that needs the test libraries.
check '! grep -qE "^(GTest|benchmark)_DIR" "$build/CMakeCache.txt"' \
    "the program-only build looked for GoogleTest or Google Benchmark"
check '[ ! -e "$build/tests" ] && [ ! -e "$build/bench" ] && [ ! -e "$build/fuzz" ]' \
    "the program-only build has tests, benchmarks or fuzz replays"

check '[ -f "$deb" ]' "no package $deb (there is: $(ls "$build"/*.deb 2> /dev/null))"
[ -f "$deb" ] || { echo "$checks package checks, 1 failed"; exit 1; }

echo "--- $(basename "$deb")"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
field() { dpkg-deb --field "$deb" "$1"; }
check '[ "$(field Package)" = tavrok ]' "Package is $(field Package)"
check '[ "$(field Version)" = "$version" ]' "Version is $(field Version)"
check '[ "$(field Architecture)" = "$arch" ]' "Architecture is $(field Architecture)"
check '[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^\>]+@[^\>]+\>$ ]]' \
    "the Maintainer is not Name <address>: $(field Maintainer)"
check '[ -n "$(field Section)" ]' "no Section"
check '[ "$(field Description | wc -l)" -gt 2 ]' "no long Description"
check '[ "$(field Description | head -1 | wc -c)" -le 80 ]' "the Description's first line is too long"
# The C and C++ run-time libraries and ncursesw, found from the binary; PROJ (libprojNN, its number
# the library's ABI), which the program opens only when a run needs it, named by the build.
for library in libc6 libstdc++6 libncursesw6; do
    check 'field Depends | grep -qw "$library"' "Depends lacks $library: $(field Depends)"
done
check 'field Depends | grep -qE "(^|[ ,])libproj[0-9]+( |,|$)"' "Depends lacks PROJ: $(field Depends)"

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for path in ./usr/bin/tavrok ./usr/share/man/man1/tavrok.1.gz ./usr/share/doc/tavrok/README.md \
    ./usr/share/doc/tavrok/copyright ./usr/share/doc/tavrok/changelog.gz \
    ./usr/share/doc/tavrok/NEWS.md \
    ./usr/share/doc/tavrok/examples/FS-OS.DAT ./usr/share/doc/tavrok/examples/points.txt; do
    check 'grep -qx -- "$path" <<< "$contents"' "the package lacks $path"
done
check '! dpkg-deb --contents "$deb" | awk "{print \$2}" | grep -qv "^root/root$"' \
    "files not owned by root"

# The unpacked program, on the unpacked examples, gives the build's results file.
dpkg-deb -x "$deb" "$work/root"
program="$work/root/usr/bin/tavrok"
check '[ "$("$program" --version)" = "tavrok $version" ]' "the unpacked program's version"
mkdir "$work/unpacked" "$work/built"
cp "$work/root/usr/share/doc/tavrok/examples/"* "$work/unpacked/"
cp "$source_dir/examples/"* "$work/built/"
(cd "$work/unpacked" && "$program" /I points.txt < /dev/null > screen.txt)
status=$?
check '[ "$status" -eq 0 ]' "the unpacked program ended with status $status"
(cd "$work/built" && "$reference" /I points.txt < /dev/null > screen.txt)
check 'cmp "$work/unpacked/TAVROK.RES" "$work/built/TAVROK.RES"' \
    "the unpacked program's results differ from the build's"
check 'cmp "$work/unpacked/TAVROK.RES" "$source_dir/tests/golden/example.res"' \
    "the results differ from tests/golden/example.res"
# GPS positions: the unpacked program finds PROJ, which it opens only for them, by its soname.
head -4 "$work/unpacked/points.txt" > "$work/unpacked/gps.txt"
(cd "$work/unpacked" && TAVROK_DATUM=WGS84 PROJ_NETWORK=OFF "$program" /I gps.txt /O gps.res \
    < /dev/null > gps-screen.txt 2>&1)
status=$?
check '[ "$status" -eq 0 ] && [ "$(wc -l < "$work/unpacked/GPS.RES")" -eq 5 ]' \
    "the unpacked program did not shift GPS positions (status $status): $(cat "$work/unpacked/gps-screen.txt")"
# The packaged manual page names the examples where the package puts them.
check 'zcat "$work/root/usr/share/man/man1/tavrok.1.gz" | grep -qF "cp /usr/share/doc/tavrok/examples/* ."' \
    "the packaged manual page names the examples elsewhere: $(zcat "$work/root/usr/share/man/man1/tavrok.1.gz" | grep -F 'examples/*')"
if command -v man > /dev/null; then
    check 'bash "$source_dir/tests/doc/check_man_page.sh" "$work/root/usr/share/man/man1/tavrok.1.gz" "$version" "$source_dir/src" > /dev/null' \
        "the packaged manual page does not render cleanly"
fi

# Debian's own checks, every tag of level info and above a failure (a tag that cannot be avoided is
# overridden in the package, with its reason). One tag is left out here: lintian reads words out of
# every byte of the binary, machine code too, where a chance run such as " wtH" comes and goes with
# the code generated; an override would be unused in the builds without it, which lintian reports
# in turn. The program's own texts are pinned byte for byte by its tests.
if command -v lintian > /dev/null; then
    check 'lintian --pedantic -EI --fail-on error,warning,info --suppress-tags spelling-error-in-binary "$deb"' \
        "lintian found the tags above"
else
    echo "lintian is not installed: its checks are skipped"
fi

echo "$checks package checks, $bad failed"
[ "$bad" -eq 0 ]
