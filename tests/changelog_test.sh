#!/bin/sh
# Checks that the changelog and the manual page are as new as the
# history: the changelog's top entry and the page's date are both the day
# (UTC) of the last commit, so that a change committed on a later day
# fails the suite until both are brought up to date. Outside a git
# checkout there is no history to check against, and the test is skipped.
#
#   changelog_test.sh GIT SOURCE_DIR
set -eu
git=$1 source=$2

fail() { echo "changelog_test: $*" >&2; exit 1; }

last=$(TZ=UTC "$git" -C "$source" log -1 --format=%cd --date=format-local:%Y-%m-%d 2>/dev/null) || {
    echo "changelog_test: $source is no git checkout, so there is no history to check against"
    exit 77
}
entry=$(sed -n 's/^ -- .*>  //p' "$source/CHANGELOG" | head -n 1)
[ -n "$entry" ] || fail "CHANGELOG has no entry's trailer line (\" -- NAME <ADDRESS>  DATE\")"
entry_day=$(date -u -d "$entry" +%Y-%m-%d) || fail "CHANGELOG's top entry has no date: \"$entry\""
[ "$entry_day" = "$last" ] ||
    fail "CHANGELOG's top entry is of $entry_day, the last commit of $last: name what changed since, and date it"
page=$(sed -n 's/^\.Dd //p' "$source/src/zirk.1.in" | head -n 1)
page_day=$(date -u -d "$page" +%Y-%m-%d) || fail "the manual page's .Dd holds no date: \"$page\""
[ "$page_day" = "$last" ] || fail "the manual page is of $page_day, the last commit of $last: bring it up to date"
