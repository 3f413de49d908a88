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
  function overlaps(b, c) {
    // A text's box is its font's whole line, ascent to descent: the
    // lines of two texts may touch by a little of that.
    var across = Math.min(b.right, c.right) - Math.max(b.left, c.left);
    var down = Math.min(b.bottom, c.bottom) - Math.max(b.top, c.top);
    return across > 0.5 && down > 0.15 * Math.min(b.height, c.height);
  }
  // Every text drawn, labels, captions, notes, ticks and headings alike,
  // clear of every other.
  var texts = Array.prototype.filter.call(document.querySelectorAll("text"), shown).map(function (e) {
    return {e: e, b: box(e)};
  }).sort(function (a, b) { return a.b.left - b.b.left; });
  for (var i = 0; i < texts.length; ++i)
    for (var k = i + 1; k < texts.length && texts[k].b.left < texts[i].b.right; ++k)
      if (overlaps(texts[i].b, texts[k].b))
        fail("texts " + texts[i].e.textContent + " and " + texts[k].e.textContent + " overlap");
  // Each place's group: that of the places too near it to point at
  // apart, a stack's, or its one part's.
  function place_of(e) { return e && e.closest ? (e.closest("g.near") || e.closest("g.stack") || e.closest("g.part")) : null; }
  var marks = Array.prototype.filter.call(document.querySelectorAll("svg.marks g.part"), function (g) {
    return !g.querySelector(".outlier-arrow") && !(g.closest("g.stack") && g.closest("g.stack").querySelector(".outlier-arrow"));
  });
  if (want.indexOf("all") >= 0) {
    // Every part's reference drawn at the floor or more, clear of every
    // other place's dot and rings.
    var dots = [];
    marks.forEach(function (g) {
      var c = g.querySelector("circle"), place = place_of(g), b = box(c);
      dots.push({place: place, b: b});
      var label = place.querySelector("text.label, text.ref");
      if (!label || !shown(label)) fail("the label of " + (g.id || place.textContent.slice(0, 20)) + " is not drawn");
      else if (parseFloat(getComputedStyle(label).fontSize) < 7.5) fail("the label of " + g.id + " is under 7.5 px");
    });
    document.querySelectorAll("svg.marks .ring, svg.marks .warn-ring").forEach(function (r) {
      dots.push({place: place_of(r), b: box(r)});
    });
    dots.sort(function (a, b) { return a.b.left - b.b.left; });
    var labels = Array.prototype.filter.call(document.querySelectorAll("svg.marks text"), shown).map(function (e) {
      return {place: place_of(e), b: box(e)};
    });
    labels.forEach(function (l) {
      for (var d = 0; d < dots.length && dots[d].b.left < l.b.right; ++d) {
        var o = dots[d].b;
        if (dots[d].place !== l.place && o.right > l.b.left && Math.min(o.bottom, l.b.bottom) - Math.max(o.top, l.b.top) > 0.5 &&
            Math.min(o.right, l.b.right) - Math.max(o.left, l.b.left) > 0.5)
          fail("the label " + l.place.textContent.slice(0, 30) + " covers another place's mark");
      }
    });
    out.push(marks.length + " parts labelled");
  }
  if (want.indexOf("hit") >= 0) {
    // Every part pointed at: a hit area of at least 8 px, and at its
    // centre nothing but its own place.
    var missed = 0;
    marks.forEach(function (g) {
      var c = g.querySelector("circle.hit") || g.querySelector("circle"), style = getComputedStyle(c);
      var reach = c.r.baseVal.value + (style.stroke === "none" ? 0 : parseFloat(style.strokeWidth) / 2);
      if (reach < 4) fail("the hit area of " + g.id + " reaches " + reach.toFixed(2) + " px");
      var b = box(c), x = b.left + b.width / 2 + scrollX, y = b.top + b.height / 2 + scrollY;
      scrollTo(x - innerWidth / 2, y - innerHeight / 2);
      var at = document.elementFromPoint(x - scrollX, y - scrollY);
      if (place_of(at) !== place_of(g) && ++missed <= 5) fail("pointing at " + g.id + " reaches " + (at ? at.tagName + " " + (place_of(at) ? place_of(at).textContent.slice(0, 30) : "") : "nothing"));
    });
    scrollTo(0, 0);
    out.push(marks.length + " parts pointed at");
  }
  var ring = document.querySelector(".warn-ring");
  if (ring && getComputedStyle(ring).fill !== "none") fail("a warned part's ring is filled: " + getComputedStyle(ring).fill);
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
  if (want.indexOf("grid") >= 0) {
    // The grid form with a far part: the bulk in more than a hundred
    // cells over at least half of each panel, the far part an arrow.
    sides.forEach(function (side) {
      var f = box(side.querySelector(".frame")), cells = side.querySelectorAll("svg.marks rect.cell");
      var l = Infinity, r = -Infinity, t = Infinity, b = -Infinity;
      cells.forEach(function (c) {
        var q = box(c);
        l = Math.min(l, q.left), r = Math.max(r, q.right), t = Math.min(t, q.top), b = Math.max(b, q.bottom);
      });
      if (cells.length <= 100) fail(cells.length + " cells");
      if (r - l < f.width / 2 && b - t < f.height / 2) fail("the cells span " + (r - l) + " of " + f.width + " px");
      if (!side.querySelector(".outlier-arrow")) fail("no arrow for the far part");
    });
  }
  if (want.indexOf("ids") >= 0) {
    var ids = {}, n = 0;
    document.querySelectorAll("[id]").forEach(function (e) {
      if (ids[e.id]) fail("id " + e.id + " given twice");
      ids[e.id] = true, ++n;
    });
    if (n !== +(location.search.match(/ids=([0-9]+)/) || [0, 0])[1]) fail(n + " ids");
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
# Boards as real ones are, in micrometres and in millimetres: ICs 14 mm
# apart, each with decoupling parts round it 1 to 2 mm apart and a row of
# resistors 1 mm apart, two thirds on the top side.
board() {  # board SEED DIVISOR
    awk -v seed="$1" -v unit="$2" 'function next_random(n) { seed = seed * 16807 % 2147483647; return seed % n }
    function put(prefix, x, y) {
        if (unit == 1) printf "%s%d %d %d 0\n", prefix, ++count[prefix], x, y
        else printf "%s%d %.3f %.3f 90\n", prefix, ++count[prefix], x / unit, y / unit
    }
    BEGIN {
        print "$SMD-TOP"
        for (site = 0; site < 40; ++site) {
            if (site == 27) print "$SMD-BOTTOM"
            cx = 8000 + site % 8 * 14000 + next_random(1500); cy = 8000 + int(site / 8) * 14000 + next_random(1500)
            put("U", cx, cy)
            pitch = 1000 + next_random(3) * 500
            for (i = 0; i < 4 + next_random(8); ++i) {
                along = (int(i / 4) - 1) * pitch; out = i % 4 < 2 ? 4500 : -4500
                if (i % 2 == 0) put(next_random(3) ? "C" : "R", cx + along, cy + out)
                else put(next_random(3) ? "C" : "R", cx + out, cy + along)
            }
            for (i = 0; i < 3 + next_random(6); ++i) put("R", cx - 3000 + i * 1000, cy - 6500)
        }
        print "$END"
    }'
}
board 7 1 > "$scratch/micrometres.ins"
board 11 1000 > "$scratch/millimetres.ins"
# A board too dense for its labels at any size within the bound.
awk 'BEGIN { print "$SMD-TOP"; for (i = 0; i < 6000; ++i) printf "D%d %d %d\n", i, i % 300 * 100, int(i / 300) * 100; print "$END" }' \
    > "$scratch/crowded.ins"
# Parts strewn at random, some of them too near one another to point at
# apart at any size within the bound.
awk 'BEGIN {
    seed = 5; print "$SMD-TOP"
    for (i = 0; i < 3000; ++i) {
        seed = seed * 16807 % 2147483647; x = seed % 200000; seed = seed * 16807 % 2147483647
        printf "R%d %d %d\n", i, x, seed % 200000
    }
    print "$END"
}' > "$scratch/strewn.ins"
# Five and ten parts with one far beyond them.
for parts in 5 10; do
    awk -v parts=$parts 'BEGIN {
        print "$SMD-TOP"; for (i = 0; i + 1 < parts; ++i) printf "C%d %d %d\n", i, 1000 + i % 3 * 800, 2000 + int(i / 3) * 600
        print "FAR1 50000000 2500"; print "$END"
    }' > "$scratch/small$parts.ins"
done
# Cells on both sides, a part far off on the top and a coordinate
# wrapped past 32 bits on the bottom.
awk 'BEGIN {
    print "$SMD-TOP"; for (i = 0; i < 25000; ++i) printf "C%d %d %d\n", i, i % 250 * 40, int(i / 250) * 40
    print "FAR1 50000000 2500"
    print "$SMD-BOTTOM"; for (i = 0; i < 25000; ++i) printf "D%d %d %d\n", i, i % 250 * 40 + 20, int(i / 250) * 40
    print "W1 1000 -2147483648"; print "$END"
}' > "$scratch/cells.ins"
# References that differ only past byte 61, in a control byte or in a
# byte that is no UTF-8.
long=$(printf '%061d' 0)
printf '$SMD-TOP\n%sA12345678901234567 0 0\n%sB12345678901234567 100 0\na\001b 200 0\na\002b 300 0\na\376b 400 0\n$END\n' \
    "$long" "$long" > "$scratch/refs.ins"
for board in dense outlier micrometres millimetres crowded strewn small5 small10 cells refs; do
    "$zirk" -q --preview "$scratch/$board.svg" "$scratch/$board.ins" "$scratch/$board.cmd" 2>/dev/null ||
        fail "zirk failed on the $board board"
done
measure dense.svg "warned&stack"
measure dense.svg "warned&stack" --force-dark-mode
measure dense.svg "copies=1#_2"
measure dense.svg "copies=1#C%262"
measure dense.svg "copies=3#C1"
measure outlier.svg "outlier"
measure small5.svg "outlier"
measure small10.svg "outlier"
measure micrometres.svg "all&hit"
measure millimetres.svg "all&hit"
measure millimetres.svg "all&hit" --force-dark-mode
measure crowded.svg "hit"
measure strewn.svg "hit"
measure cells.svg "grid"
measure refs.svg "ids&ids=5"
# Printed, in the dark scheme too, each picture is one page.
for board in "$picture" "$scratch/dense.svg" "$scratch/outlier.svg" "$scratch/micrometres.svg"; do
    browse "file://$board" --force-dark-mode --no-pdf-header-footer --print-to-pdf="$scratch/printed.pdf" >/dev/null
    pages=$(grep -a -o '/Count [0-9]*' "$scratch/printed.pdf" | head -n 1)
    [ "$pages" = "/Count 1" ] || fail "$(basename "$board") prints on ${pages#/Count } pages"
done
echo "preview_browser_test: labels, rings, stacks, ids, the outlier, zoom and the dark scheme hold at 100 %, and each prints on one page"
