#!/usr/bin/env bash
# The installed manual page names the folder its examples are installed in: under the prefix of a
# plain install (/usr/local unless told otherwise), and under /usr in an install staged for a
# package (DESTDIR), as cpack makes one.
#
#   check_installed_man_page.sh BUILD_FOLDER
set -u
build=${1:?usage: check_installed_man_page.sh BUILD_FOLDER}
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrok-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
bad=0
complain() { echo "$*"; bad=$((bad + 1)); }

# The files installed under ROOT for PREFIX: the page's example copies the examples from where
# they are.
check_install() {
    local root=$1 prefix=$2 page
    page="$root$prefix/share/man/man1/tavrok.1.gz"
    zcat "$page" | grep -qF "cp $prefix/share/doc/tavrok/examples/* ." ||
        complain "the page installed for $prefix names: $(zcat "$page" | grep -F 'examples/*')"
    [ -f "$root$prefix/share/doc/tavrok/examples/points.txt" ] ||
        complain "no examples under $root$prefix/share/doc/tavrok/examples"
}

cmake --install "$build" --prefix "$work/prefix" > /dev/null || complain "the install failed"
check_install "" "$work/prefix"
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr > /dev/null ||
    complain "the staged install failed"
check_install "$work/stage" /usr
echo "installed manual page: $bad problems"
[ "$bad" -eq 0 ]
