#!/bin/sh
# Opens the example's picture in a real browser, headless Chromium, and
# takes a screenshot: the test fails when the page does not load or the
# screenshot is blank. --no-sandbox only as root, where Chromium will not
# start without it.
#
#   preview_browser_test.sh CHROMIUM PICTURE.svg
set -eu
chromium=$1 picture=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "preview_browser_test: $*" >&2; exit 1; }

sandbox=
[ "$(id -u)" = 0 ] && sandbox=--no-sandbox
timeout 120 "$chromium" --headless $sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$scratch/profile" --window-size=1200,720 \
    --screenshot="$scratch/shot.png" "file://$picture" >"$scratch/log" 2>&1 ||
    fail "chromium failed: $(tail -n 5 "$scratch/log")"
[ -s "$scratch/shot.png" ] || fail "no screenshot"
# A PNG starts with its signature; a blank page of this size compresses to
# a few kilobytes, the example's panels, marks and texts to far more.
head -c 8 "$scratch/shot.png" | od -An -tx1 | tr -d ' \n' | grep -q '^89504e470d0a1a0a$' || fail "the screenshot is no PNG"
size=$(wc -c < "$scratch/shot.png")
[ "$size" -gt 15000 ] || fail "the screenshot is blank ($size bytes)"
echo "preview_browser_test: the picture loads and shows ($size bytes of screenshot)"
