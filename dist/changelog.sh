#!/usr/bin/env bash
# Turns CHANGELOG.md into the Debian changelog of the package (changelog.gz,
# compressed as lintian wants it: gzip -n -9).
#   changelog.sh CHANGELOG.md PACKAGE VERSION MAINTAINER OUT.gz
#
# CHANGELOG.md: "## VERSION - YYYY-MM-DD" starts a release (any dash between
# the two), "## Unreleased" the changes not yet released; in a section, "- "
# starts an item, "  - " a sub-item, "### Title" a group, other text a
# paragraph; indented lines continue the item above. Every item becomes a
# changelog entry, wrapped to 78 columns. A last section "## Measurements"
# (the figures of earlier speed work, for the project's readers) ends the
# releases and is left out.
#
# The Unreleased section is left out while it holds nothing. Once it holds
# something it becomes an UNRELEASED entry on top: its version is the one
# being built, or, while that version already has a released section,
# VERSION+unreleased, which sorts after it.
set -euo pipefail
[ $# -eq 5 ] || {
    echo "usage: $0 CHANGELOG.md PACKAGE VERSION MAINTAINER OUT.gz" >&2
    exit 2
}
in=$1 package=$2 version=$3 maintainer=$4 out=$5

# The unreleased entry is dated by the source, not by the clock, so that the
# same sources give the same package.
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    unreleased_date=$(date -u -R -d "@$SOURCE_DATE_EPOCH")
else
    unreleased_date=$(date -u -R -r "$in")
fi

tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
LC_ALL=C.UTF-8 awk -v package="$package" -v version="$version" -v maintainer="$maintainer" \
    -v unreleased_date="$unreleased_date" -v source="$in" '
function fail(msg) {
    printf "%s:%d: %s\n", source, NR, msg > "/dev/stderr"
    failed = 1
    exit 1
}
function trim(s) {
    sub(/^[ \t]+/, "", s)
    sub(/[ \t]+$/, "", s)
    return s
}
# Word-wraps text after a first-line prefix, later lines indented as deep.
function wrap(first, text,    indent, line, n, i, words) {
    indent = first
    gsub(/./, " ", indent)
    line = first
    n = split(text, words, /[ \t]+/)
    for (i = 1; i <= n; i++) {
        if (words[i] == "")
            continue
        if (line != first && line != indent && length(line) + 1 + length(words[i]) > 78) {
            body = body line "\n"
            line = indent
        }
        line = (line == first || line == indent) ? line words[i] : line " " words[i]
    }
    body = body line "\n"
}
function flush_block() {
    if (block_text != "")
        wrap(block_prefix, block_text)
    block_text = ""
}
function close_section(    heading) {
    flush_block()
    if (!in_section)
        return
    in_section = 0
    if (section_unreleased && body == "")
        return
    if (body == "")
        fail("the release " section_version " lists no change")
    if (section_unreleased) {
        # Its version depends on the releases below it: made at the end.
        unreleased_body = body
        entries[++count] = ""
        body = ""
        return
    } else {
        heading = package " (" section_version ") unstable; urgency=medium"
        cmd = "date -u -R -d \"" section_date " 00:00:00 UTC\""
        date = ""
        cmd | getline date
        close(cmd)
        if (date == "")
            fail("the date " section_date " is no date")
    }
    entries[++count] = heading "\n\n" body "\n -- " maintainer "  " date "\n"
    body = ""
}
measurements { next }
/^## / {
    close_section()
    title = trim(substr($0, 4))
    if (tolower(title) == "measurements") {
        measurements = 1
        next
    }
    in_section = 1
    body = ""
    if (tolower(title) == "unreleased") {
        if (count > 0)
            fail("Unreleased must be the first section")
        section_unreleased = 1
        next
    }
    section_unreleased = 0
    if (!match(title, /^[0-9][0-9A-Za-z.+~]*/))
        fail("a release heading is \"## VERSION - YYYY-MM-DD\": " $0)
    section_version = substr(title, 1, RLENGTH)
    if (!match(title, /[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/))
        fail("the release " section_version " has no date (YYYY-MM-DD at the end of its heading)")
    section_date = substr(title, RSTART, RLENGTH)
    if (released[section_version])
        fail("the release " section_version " comes twice")
    released[section_version] = 1
    next
}
!in_section { next }
/^### / {
    flush_block()
    body = body "  [ " trim(substr($0, 5)) " ]\n"
    next
}
/^[-*+] / {
    flush_block()
    block_prefix = "  * "
    block_text = trim(substr($0, 3))
    next
}
/^[ \t]+[-*+] / {
    flush_block()
    block_prefix = "    - "
    block_text = trim($0)
    block_text = trim(substr(block_text, 3))
    next
}
/^[ \t]*$/ {
    flush_block()
    next
}
{
    # A line with text: the item above goes on, or a paragraph starts.
    if (block_text != "" && ($0 ~ /^[ \t]/ || block_prefix == "  "))
        block_text = block_text " " trim($0)
    else {
        flush_block()
        block_prefix = "  "
        block_text = trim($0)
    }
}
END {
    if (failed)
        exit 1
    close_section()
    if (failed)
        exit 1
    if (count == 0)
        fail("no release")
    if (unreleased_body != "")
        entries[1] = package " (" (released[version] ? version "+unreleased" : version) \
            ") UNRELEASED; urgency=medium\n\n" unreleased_body "\n -- " maintainer "  " unreleased_date "\n"
    # The package must be one the changelog speaks of.
    else if (!released[version])
        fail("the version " version " being built has no section, and Unreleased is empty")
    printed = 0
    for (i = 1; i <= count; i++)
        if (entries[i] != "")
            printf "%s%s", (printed++ ? "\n" : ""), entries[i]
}
' "$in" >"$tmp"
gzip -n -9 -c "$tmp" >"$out.part"
mv "$out.part" "$out"
