#!/bin/sh
# Checks that the README shows what zirk does: its worked example's
# placement file is examples/board.ins, its script is what zirk writes
# for it (shown without line ends and trailing spaces, as the README
# says), its warning is the one zirk prints, and its table of exit
# statuses says what --help says, row for row.
#
#   readme_test.sh ZIRK SOURCE_DIR
set -eu
zirk=$1 source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "readme_test: $*" >&2; exit 1; }

# Every fenced block of the README, each in a file of its own.
awk -v out="$scratch/block" '
    /^```/ { if (inside) { inside = 0; close(file) } else { inside = 1; file = out "." ++n; printf "" > file } next }
    inside { print > file }' "$source/README.md"
shows() {  # shows FILE: some block of the README is FILE
    for block in "$scratch"/block.*; do
        cmp -s "$block" "$1" && return 0
    done
    return 1
}

shows "$source/examples/board.ins" || fail "the README shows no block that is examples/board.ins"
cp "$source/examples/board.ins" "$scratch/board.ins"
(cd "$scratch" && "$zirk" -q board.ins board.cmd 2>"$scratch/warnings") || fail "zirk fails on the example"
tr -d '\r' <"$scratch/board.cmd" | sed 's/ *$//' >"$scratch/script"
shows "$scratch/script" || fail "the README shows no block that is the example's script"
sed 's|^board\.ins|examples/board.ins|' "$scratch/warnings" >"$scratch/warning"
shows "$scratch/warning" || fail "the README shows no block that is the example's warning, $(cat "$scratch/warning")"

# The rows of --help's "Exit status:" and of the README's table, one line
# each, the README's without its code marks and its examples in brackets.
"$zirk" --help | awk '/^Exit status:/ { on = 1; next } on && /^$/ { exit }
    on && /^  [0-9] / { if (row != "") print row; row = substr($0, 3); next }
    on { sub(/^ +/, ""); row = row " " $0 } END { print row }' >"$scratch/help"
sed -n 's/^| \([0-9]\) | \(.*\) |$/\1  \2/p' "$source/README.md" | tr -d '`' | sed 's/ ([^)]*)//g' >"$scratch/readme"
[ -s "$scratch/readme" ] || fail "the README has no table of exit statuses"
diff "$scratch/help" "$scratch/readme" >&2 || fail "the README's exit statuses are not --help's (above: - --help, + README)"
