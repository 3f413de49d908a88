#!/bin/sh
# Installs zirk into a scratch folder, packs it as a Debian package, unpacks
# that with dpkg-deb, and converts the example with each installed binary.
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

"$cmake" --install "$build" --prefix "$scratch/prefix" >/dev/null
for f in bin/zirk share/man/man1/zirk.1 share/doc/zirk/examples/board.ins; do
    [ -f "$scratch/prefix/$f" ] || fail "cmake --install did not put $f"
done
converts_example "$scratch/prefix/bin/zirk"

if ! command -v dpkg-deb >/dev/null; then
    echo "install_test: no dpkg-deb here, the Debian package is not tried"
    exit 0
fi
(cd "$build" && "$cpack" -G DEB -B "$scratch/package" >/dev/null) || fail "cpack failed"
deb=$(ls "$scratch"/package/*.deb)
dpkg-deb -x "$deb" "$scratch/unpacked"
for f in usr/bin/zirk usr/share/man/man1/zirk.1; do
    [ -f "$scratch/unpacked/$f" ] || fail "the package holds no $f"
done
converts_example "$scratch/unpacked/usr/bin/zirk"
echo "install_test: installed, packed as $(basename "$deb"), unpacked and converted"
