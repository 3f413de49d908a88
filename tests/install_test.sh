#!/bin/sh
# Installs zirk into two scratch prefixes, checks that the manual page
# names the examples' folder of the prefix it went to, and converts the
# example with the installed binary; then, where dpkg is, runs the
# README's package commands twice, in two copies of the source, checks
# that the two packages are the same to the byte and, with lintian where
# installed, that it finds no error and no warning, unpacks the package
# and converts the example with the packaged binary.
#
#   install_test.sh BUILD_DIR SOURCE_DIR CMAKE CPACK
set -eu
build=$1 source=$2 cmake=$3 cpack=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "install_test: $*" >&2; exit 1; }

converts_example() {
    (cd "$scratch" && "$1" "$source/examples/board.ins" out.cmd >/dev/null) || fail "$1 failed"
    cmp "$scratch/out.cmd" "$source/examples/board.cmd" || fail "$1 wrote another script"
}

names_examples() {
    zcat "$1" | grep -qF "$2/share/doc/zirk/examples" || fail "$1 does not name $2/share/doc/zirk/examples"
}

for prefix in "$scratch/prefix-a" "$scratch/prefix-b"; do
    "$cmake" --install "$build" --prefix "$prefix" >/dev/null
    for f in bin/zirk share/man/man1/zirk.1.gz share/doc/zirk/examples/board.ins share/doc/zirk/copyright; do
        [ -f "$prefix/$f" ] || fail "cmake --install did not put $f"
    done
    names_examples "$prefix/share/man/man1/zirk.1.gz" "$prefix"
done
converts_example "$scratch/prefix-a/bin/zirk"

if ! command -v dpkg-buildflags >/dev/null || ! command -v dpkg-deb >/dev/null; then
    echo "install_test: no dpkg-buildflags or dpkg-deb here, the Debian package is not tried"
    exit 0
fi
# The README's package commands, as they stand below its marker line, run
# in two copies of the sources at different times.
commands=$(awk '/<!-- the package test runs these commands -->/ { marked = 1; next }
                marked && /^```/ { if (inside) exit; inside = 1; next }
                inside' "$source/README.md")
[ -n "$commands" ] || fail "README.md holds no package commands below the marker"
for copy in one two; do
    # Copies, not links: installing keeps a link a link.
    mkdir "$scratch/$copy"
    for f in CMakeLists.txt CHANGELOG LICENSE README.md cmake src examples tests fuzz bench; do
        cp -R "$source/$f" "$scratch/$copy/"
    done
    (cd "$scratch/$copy" && PATH=$(dirname "$cmake"):$(dirname "$cpack"):$PATH sh -eu -c "$commands") \
        > "$scratch/$copy.log" 2>&1 || { cat "$scratch/$copy.log" >&2; fail "the README's package commands fail"; }
done
deb=$(ls "$scratch"/one/*/*.deb)
other=$(ls "$scratch"/two/*/*.deb)
[ "$(basename "$deb")" = "$(basename "$other")" ] || fail "the two builds name their packages differently"
cmp "$deb" "$other" || fail "two builds of the same sources give different packages"
[ ! -e "$(dirname "$deb")/zirk_gen_placement" ] || fail "the program's own build makes zirk_gen_placement"

if command -v lintian >/dev/null; then
    # lintian reports E: and W: lines for errors and warnings.
    lintian --no-tag-display-limit "$deb" > "$scratch/lintian.out" 2>&1 || true
    if grep -E '^[EW]: ' "$scratch/lintian.out" >&2; then
        fail "lintian finds fault with $(basename "$deb")"
    fi
else
    echo "install_test: no lintian here, the package is not checked"
fi

dpkg-deb -x "$deb" "$scratch/unpacked"
for f in usr/bin/zirk usr/share/man/man1/zirk.1.gz usr/share/doc/zirk/copyright usr/share/doc/zirk/changelog.gz \
         usr/share/doc/zirk/examples/board.ins; do
    [ -f "$scratch/unpacked/$f" ] || fail "the package holds no $f"
done
names_examples "$scratch/unpacked/usr/share/man/man1/zirk.1.gz" /usr
converts_example "$scratch/unpacked/usr/bin/zirk"
echo "install_test: installed in two prefixes, packed twice as $(basename "$deb") to the same bytes, checked, unpacked and converted"
