#!/bin/sh
# Opens pictures in a real browser, headless Chromium, at 100 % zoom, and
# checks what an operator sees: the example loads and shows, and its
# "#REF" marks its part; on boards zirk draws here, every label drawn is
# at least the smallest size read, inside its panel and clear of every
# other; a warned part's ring and a stack's ring and count are as large on
# a dense board; "#REF" finds a reference with "_", one with "&" (as
# "%26") and every copy of a repeated one; a part far from the rest leaves
# the bulk at least half a panel and is an arrow with its text; zooming
# the page enlarges the drawing; the dark scheme is for the screen only
# and leaves no white band round the picture; each prints on one page. The measuring is a script
# added to a copy of each picture (the picture itself runs none), which
# writes what it found into the page that --dump-dom prints.
# --no-sandbox only as root, where Chromium will not start without it.
#
#   preview_browser_test.sh CHROMIUM PICTURE.svg [ZIRK [REF]]   (REF: C1, a part of the example)
set -eu
chromium=$1 picture=$(cd "$(dirname "$2")" && pwd)/$(basename "$2") zirk=${3:-} ref=${4:-C1}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "preview_browser_test: $*" >&2; exit 1; }

sandbox=
[ "$(id -u)" = 0 ] && sandbox=--no-sandbox
browse() {  # browse URL WHAT... : chromium with the options every run takes
    url=$1
    shift
    timeout 120 "$chromium" --headless $sandbox --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$scratch/profile" --window-size=1280,800 "$@" "$url" 2>"$scratch/log" ||
        fail "chromium failed on $url: $(tail -n 5 "$scratch/log")"
}
shot() {  # shot URL PNG
    browse "$1" --screenshot="$2" >/dev/null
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
[ -n "$zirk" ] || exit 0

# The measuring script: each check that fails adds a line "FAIL: what";
# the last line is "DONE".
cat > "$scratch/measure.js" <<'EOF'
addEventListener("load", function () {
  var out = [], root = document.documentElement;
  function fail(what) { out.push("FAIL: " + what); }
  function box(e) { return e.getBoundingClientRect(); }
  function shown(e) { return getComputedStyle(e).display !== "none" && e.getClientRects().length > 0; }
  var FLOOR = 7, want = location.search.slice(1).split("&");
  var sides = document.querySelectorAll("g.side");
  for (var s = 0; s < sides.length; ++s) {
    var frame = sides[s].querySelector(".frame"), f = box(frame);
    var labels = Array.prototype.filter.call(sides[s].querySelectorAll("svg.marks text"), shown);
    var boxes = labels.map(box);
    for (var i = 0; i < labels.length; ++i) {
      var b = boxes[i], t = labels[i].textContent;
      if (b.height < FLOOR) fail("label " + t + " " + b.height.toFixed(2) + " px high");
      if (b.left < f.left - 0.5 || b.right > f.right + 0.5 || b.top < f.top - 0.5 || b.bottom > f.bottom + 0.5)
        fail("label " + t + " outside its panel");
      for (var k = i + 1; k < labels.length; ++k) {
        var c = boxes[k];
        // A text's box is its font's whole line, ascent to descent: the
        // lines of two labels may touch by a little of that.
        var across = Math.min(b.right, c.right) - Math.max(b.left, c.left);
        var down = Math.min(b.bottom, c.bottom) - Math.max(b.top, c.top);
        if (across > 0.5 && down > 0.15 * Math.min(b.height, c.height))
          fail("labels " + t + " and " + labels[k].textContent + " overlap");
      }
    }
    out.push("side " + s + ": " + labels.length + " labels drawn");
  }
  var ring = document.querySelector(".warn-ring");
  if (want.indexOf("warned") >= 0 && (!ring || box(ring).width / 2 < 5.5))
    fail("a warned part's ring is " + (ring ? (box(ring).width / 2).toFixed(2) : "missing"));
  if (want.indexOf("stack") >= 0) {
    var stack = document.querySelector(".stack .ring"), badge = document.querySelector(".stack .badge");
    if (!stack || box(stack).width / 2 < 5.5) fail("a stack's ring is too small or missing");
    if (!badge || !shown(badge) || box(badge).height < 9) fail("a stack's count is too small or not drawn");
  }
  if (want.indexOf("outlier") >= 0) {
    var arrow = document.querySelector(".outlier-arrow"), text = document.querySelector("text.outlier");
    if (!arrow || !text || !shown(text) || text.textContent.indexOf("FAR1 X 50000000") !== 0)
      fail("no arrow with its text for the far part");
    var top = document.querySelector("g.side.top"), f = box(top.querySelector(".frame"));
    var xs = [], ys = [];
    top.querySelectorAll("svg.marks g.part").forEach(function (g) {
      if (g.querySelector(".outlier-arrow")) return;
      var c = box(g.querySelector("circle"));
      xs.push(c.left + c.width / 2), ys.push(c.top + c.height / 2);
    });
    var spanX = Math.max.apply(null, xs) - Math.min.apply(null, xs);
    var spanY = Math.max.apply(null, ys) - Math.min.apply(null, ys);
    if (spanX < f.width / 2 && spanY < f.height / 2) fail("the bulk spans " + spanX + " of " + f.width + " px");
  }
  // The target: its own reference, or the group of a repeated one, each
  // of whose marks is ringed.
  var target = document.querySelector(":target");
  if (location.hash) {
    var copies = +(location.search.match(/copies=([0-9]+)/) || [0, 1])[1], id = decodeURIComponent(location.hash.slice(1));
    if (!target || target.id !== id) fail("#" + id + " finds " + (target ? target.id : "nothing"));
    else {
      var rings = Array.prototype.filter.call(target.querySelectorAll("circle"), function (c) {
        return getComputedStyle(c).stroke !== "none";
      });
      if (rings.length !== copies) fail("#" + id + " rings " + rings.length + " marks of " + copies);
    }
  }
  // Zooming the page enlarges the drawing.
  var frame0 = box(document.querySelector(".frame")).width;
  root.style.zoom = "2";
  var frame2 = box(document.querySelector(".frame")).width;
  root.style.zoom = "";
  if (Math.abs(frame2 - 2 * frame0) > 1) fail("zoomed twice the panel is " + frame2 + " px, not twice " + frame0);
  // Dark colours only on the screen, and the page round the picture dark.
  var dark = matchMedia("(prefers-color-scheme: dark)").matches;
  for (var r = 0; r < document.styleSheets[0].cssRules.length; ++r) {
    var rule = document.styleSheets[0].cssRules[r];
    if (rule.media && rule.media.mediaText.indexOf("prefers-color-scheme: dark") >= 0 &&
        !/^screen and /.test(rule.media.mediaText))
      fail("the dark scheme applies to print too: " + rule.media.mediaText);
  }
  if (dark && !/^rgb\(([0-3]?[0-9]), ([0-3]?[0-9]), ([0-3]?[0-9])\)$/.test(getComputedStyle(root).backgroundColor))
    fail("dark, the page round the picture is " + getComputedStyle(root).backgroundColor);
  out.push("DONE");
  root.setAttribute("data-measured", out.join("|"));
});
EOF

# measure NAME.svg CHECKS [OPTIONS]: the picture with the script added,
# opened at ?CHECKS (warned, stack, outlier, copies=N with #REF); fails on
# any line the script wrote "FAIL" in.
measure() {
    sed '$d' "$scratch/$1" > "$scratch/m-$1"
    { printf '<script><![CDATA[\n'; cat "$scratch/measure.js"; printf ']]></script>\n</svg>\n'; } >> "$scratch/m-$1"
    name=$1 checks=$2
    shift 2
    browse "file://$scratch/m-$name?$checks" --dump-dom "$@" > "$scratch/dom"
    measured=$(sed -n 's/.*data-measured="\([^"]*\)".*/\1/p' "$scratch/dom" | tr '|' '\n')
    [ -z "${ZIRK_BROWSER_VERBOSE:-}" ] || echo "$name ?$checks: $measured" | tr "\n" " " >&2
    echo "$measured" | grep -q '^DONE$' || fail "$name: the measuring did not finish: $(tail -n 3 "$scratch/log")"
    if echo "$measured" | grep -q '^FAIL'; then
        echo "$measured" | grep '^FAIL' | head -n 10 >&2
        fail "$name ?$checks $*"
    fi
}

# A dense board of 566 parts with 3 warned, a stack of 30, references
# with "_" and "&", and C1 three times (twice on top, once below).
awk 'BEGIN {
    print "$SMD-TOP"
    for (i = 0; i < 566; ++i) printf "P%d %d %d\n", i, i % 30 * 1270, int(i / 30) * 1270
    print "W1 635.5 635"; print "W2 5000 7000.5"; print "W3 30000.5 1000"
    for (i = 0; i < 30; ++i) print "S1 19685 19685"
    print "_2 3000 25000"; print "C&2 6000 25000"; print "C1 9000 25000"; print "C1 12000 25000"
    print "$SMD-BOTTOM"; print "C1 20000 3000"; print "B1 1000 1000"; print "$END"
}' > "$scratch/dense.ins"
# One part far beyond a hundred.
awk 'BEGIN {
    print "$SMD-TOP"
    for (i = 0; i < 100; ++i) printf "C%d %d %d\n", i, 1000 + i % 10 * 100, 2000 + int(i / 10) * 100
    print "FAR1 50000000 2500"; print "$END"
}' > "$scratch/outlier.ins"
for board in dense outlier; do
    "$zirk" -q --preview "$scratch/$board.svg" "$scratch/$board.ins" "$scratch/$board.cmd" 2>/dev/null ||
        fail "zirk failed on the $board board"
done
measure dense.svg "warned&stack"
measure dense.svg "warned&stack" --force-dark-mode
measure dense.svg "copies=1#_2"
measure dense.svg "copies=1#C%262"
measure dense.svg "copies=3#C1"
measure outlier.svg "outlier"
# Printed, in the dark scheme too, each picture is one page.
for board in "$picture" "$scratch/dense.svg" "$scratch/outlier.svg"; do
    browse "file://$board" --force-dark-mode --no-pdf-header-footer --print-to-pdf="$scratch/printed.pdf" >/dev/null
    pages=$(grep -a -o '/Count [0-9]*' "$scratch/printed.pdf" | head -n 1)
    [ "$pages" = "/Count 1" ] || fail "$(basename "$board") prints on ${pages#/Count } pages"
done
echo "preview_browser_test: labels, rings, stacks, ids, the outlier, zoom and the dark scheme hold at 100 %, and each prints on one page"
