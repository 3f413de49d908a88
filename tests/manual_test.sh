#!/bin/sh
# Checks the manual page: no warning, and no rendered line wider than 80
# columns. mandoc checks it, or groff where mandoc is not installed.
#
#   manual_test.sh mandoc MANDOC PAGE
#   manual_test.sh groff GROFF PAGE
set -eu
checker=$1 program=$2 page=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

case $checker in
mandoc)
    "$program" -Tlint -W warning "$page"
    "$program" -Tascii -O width=80 "$page" > "$scratch/rendered"
    ;;
groff)
    # groff exits 0 after a warning: any line it prints on standard error
    # fails the check, as mandoc's warnings do. Its devices warn about
    # different faults (a missing font only for PostScript), so the page is
    # set for PostScript as well as rendered as text.
    "$program" -mandoc -ww -z "$page" 2> "$scratch/warnings"
    "$program" -mandoc -ww -Tascii -rLL=80n -P-cbou "$page" > "$scratch/rendered" 2>> "$scratch/warnings"
    if [ -s "$scratch/warnings" ]; then
        echo "manual_test: groff warns about the page:" >&2
        cat "$scratch/warnings" >&2
        exit 1
    fi
    ;;
*)
    echo "manual_test: no checker $checker" >&2
    exit 2
    ;;
esac
# Bold and underlined text is rendered as a character, a backspace and a
# character: each pair is one column.
wide=$(awk '{ gsub(/.\010/, ""); if (length > 80) print }' "$scratch/rendered")
if [ -n "$wide" ]; then
    echo "manual_test: lines wider than 80 columns:" >&2
    echo "$wide" >&2
    exit 1
fi
