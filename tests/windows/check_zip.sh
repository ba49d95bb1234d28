#!/usr/bin/env bash
# The Windows release: `cpack -G ZIP` in the build folder makes tavrok-VERSION-win64.zip, which
# holds one folder with tavrok.exe, the texts with CR LF line ends, the licences and the examples;
# the program from it converts the examples under Wine into the golden results file.
#   check_zip.sh BUILD_FOLDER VERSION SOURCE SCRATCH WINE_RUN...
set -u
build=$1 version=$2 source=$3 scratch=$4
shift 4
name=tavrok-$version-win64
rm -rf "$scratch" && mkdir -p "$scratch"
(cd "$build" && cpack -G ZIP -B "$scratch" > "$scratch/cpack.log" 2>&1) ||
    { cat "$scratch/cpack.log"; echo "cpack failed"; exit 1; }
cd "$scratch" || exit 2
failed=0
expected="$name/
$name/LICENSE-libquadmath.txt
$name/LICENSE.txt
$name/NEWS.txt
$name/README.txt
$name/examples/
$name/examples/FS-OS.DAT
$name/examples/points.txt
$name/tavrok.exe
$name/tavrok.txt"
listed=$(cmake -E tar tf "$name.zip" | LC_ALL=C sort)
# Some versions of CPack list the top folder, some do not.
if [ "$(grep -v "^$name/$" <<< "$listed")" != "$(grep -v "^$name/$" <<< "$expected")" ]; then
    echo "the zip holds:"; echo "$listed"; failed=1
fi
cmake -E tar xf "$name.zip"
for text in README NEWS LICENSE LICENSE-libquadmath tavrok; do
    file=$name/$text.txt
    if [ ! -s "$file" ]; then echo "$file is missing or empty"; failed=1; continue; fi
    # Every line end is CR LF: no LF without its CR.
    if LC_ALL=C grep -q $'[^\r]$' "$file" || [ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' ')" != 0d0a ]; then
        echo "$file has a line end that is not CR LF"; failed=1
    fi
done
grep -q "TAVROK(1)" "$name/tavrok.txt" || { echo "tavrok.txt is not the manual page"; failed=1; }
cp "$name"/examples/* "$name"/
(cd "$name" && timeout 60 "$@" ./tavrok.exe /I points.txt > /dev/null 2>&1)
if ! cmp -s "$name/TAVROK.RES" "$source/tests/golden/example.res"; then
    echo "tavrok.exe from the zip did not list the examples as the golden file"; failed=1
fi
[ "$failed" = 0 ] && echo "the zip is as it should be"
exit "$failed"
