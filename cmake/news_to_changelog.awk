# NEWS.md in the form of a Debian changelog, for the package's changelog.gz: each "## VERSION
# (YYYY-MM-DD)" heading begins an entry, and each paragraph or "- " item under it becomes one "  * "
# item, its words wrapped to 78 columns. The trailer names the maintainer and the date at noon UTC
# (an hour earlier for each older entry of the same day, so that every entry is newer than the one
# after it).
# A "## VERSION (unreleased)" entry is left out: no package of it has been made yet.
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
    command = "date -u -R -d '" day " " sprintf("%02d", 12 - same_day) ":00'"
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
    # Entries are newest first: an older entry of the same day stands an hour earlier.
    same_day = day == last_day ? same_day + 1 : 0
    last_day = day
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
