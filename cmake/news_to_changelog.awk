# NEWS.md in the form of a Debian changelog, for the package's changelog.gz: each "## VERSION
# (YYYY-MM-DD)" heading begins an entry, and each paragraph or "- " item under it becomes one "  * "
# item, its words wrapped to 78 columns. The trailer names the maintainer and the date at noon UTC.
# A "## VERSION (unreleased)" heading, news still on its way to a release, is left out with its
# items: the package is of the project's version, which has been released.
#
#   awk -v maintainer="Name <address>" -f news_to_changelog.awk NEWS.md
function flush_item(    n, i, words, line) {
    if (item == "") return
    n = split(item, words, " ")
    line = "  *"
    for (i = 1; i <= n; i++) {
        if (length(line) + 1 + length(words[i]) > 78) {
            print line
            line = "   "
        }
        line = line " " words[i]
    }
    print line
    item = ""
}
function finish_entry(    stamp, command) {
    flush_item()
    if (version == "") return
    command = "date -u -R -d '" day " 12:00'"
    command | getline stamp
    close(command)
    printf "\n -- %s  %s\n", maintainer, stamp
}
/^# / { next }
/^## / {
    finish_entry()
    version = $2
    day = $3
    gsub(/[()]/, "", day)
    unreleased = day == "unreleased"
    if (unreleased) {
        version = ""
        next
    }
    if (day !~ /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/) {
        print "NEWS.md: the heading of " version " has no date (YYYY-MM-DD)" > "/dev/stderr"
        version = ""
        exit 1
    }
    printf "%stavrok (%s) unstable; urgency=medium\n\n", (entries++ ? "\n" : ""), version
    next
}
unreleased { next }
/^$/ { flush_item(); next }
/^- / { flush_item(); item = substr($0, 3); next }
{ item = item " " $0 }
END { finish_entry() }
