#!/bin/sh
# Checks the manual page: no mandoc warning, and no rendered line wider
# than 80 columns.
#
#   manual_test.sh MANDOC PAGE
set -eu
mandoc=$1 page=$2
"$mandoc" -Tlint -W warning "$page"
# Bold and underlined text is rendered as a character, a backspace and a
# character: each pair is one column.
wide=$("$mandoc" -Tascii -O width=80 "$page" | awk '{ gsub(/.\010/, ""); if (length > 80) print }')
if [ -n "$wide" ]; then
    echo "manual_test: lines wider than 80 columns:" >&2
    echo "$wide" >&2
    exit 1
fi
