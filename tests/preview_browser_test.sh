#!/bin/sh
# Opens the example's picture in a real browser, headless Chromium, and
# takes a screenshot of it as it opens and of it opened at one part's id
# (PICTURE.svg#REF): the test fails when the page does not load, a
# screenshot is blank, or the part's id marks nothing, so that both are
# the same. --no-sandbox only as root, where Chromium will not start
# without it.
#
#   preview_browser_test.sh CHROMIUM PICTURE.svg [REF]   (REF: C1, a part of the example)
set -eu
chromium=$1 picture=$(cd "$(dirname "$2")" && pwd)/$(basename "$2") ref=${3:-C1}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "preview_browser_test: $*" >&2; exit 1; }

sandbox=
[ "$(id -u)" = 0 ] && sandbox=--no-sandbox
shot() {  # shot URL PNG
    timeout 120 "$chromium" --headless $sandbox --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$scratch/profile" --window-size=1200,900 \
        --screenshot="$2" "$1" >"$scratch/log" 2>&1 ||
        fail "chromium failed: $(tail -n 5 "$scratch/log")"
    [ -s "$2" ] || fail "no screenshot of $1"
    # A PNG starts with its signature; a blank page of this size compresses
    # to a few kilobytes, the example's panels, marks and texts to far more.
    head -c 8 "$2" | od -An -tx1 | tr -d ' \n' | grep -q '^89504e470d0a1a0a$' || fail "the screenshot of $1 is no PNG"
    size=$(wc -c < "$2")
    [ "$size" -gt 15000 ] || fail "the screenshot of $1 is blank ($size bytes)"
}
shot "file://$picture" "$scratch/plain.png"
shot "file://$picture#$ref" "$scratch/marked.png"
cmp -s "$scratch/plain.png" "$scratch/marked.png" && fail "#$ref marks nothing: both screenshots are the same"
echo "preview_browser_test: the picture loads and shows, and #$ref marks its part"
