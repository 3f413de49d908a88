#!/bin/sh
# Checks the Windows build, zirk.exe, and the zip it is shipped in: the
# zip's files and sum, its README and manual in their Windows form, and
# its zirk.exe run under wine on its example;
# that zirk.exe is stripped as shipped, then,
# under wine against the Linux build, the command-line and conversion cases
# of the test suite, and the scripts of the example, the fuzz corpus and a
# generated board byte for byte, with no CR doubled, and the same exit
# status and messages.
#
#   windows_check.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
set -eu
linux=$(cd "$1" && pwd) windows=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source=$(dirname "$here")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

export WINEPREFIX="$scratch/wine" WINEDEBUG=-all ZIRK_EXE="$windows/zirk.exe"
"$here/wine_zirk.sh" >/dev/null 2>&1 || true  # the first run sets up the prefix

fail() { echo "windows_check: $*" >&2; exit 1; }

# The zip as a Windows user gets it: its files listed, its sum right, and
# its zirk.exe the build's, converting the example beside it.
zip=$(ls "$windows"/zirk-*-windows-x86_64.zip 2>/dev/null) ||
    fail "no zip in $windows (cmake --build $windows --target windows_zip makes it)"
name=$(basename "$zip" .zip)
(cd "$windows" && sha256sum -c "$name.zip.sha256" >/dev/null) || fail "$name.zip does not match its SHA-256 sum"
for entry in zirk.exe zirk.html README.txt LICENSE.txt examples/board.ins examples/board.cmd examples/board.svg; do
    echo "$name/$entry"
done | sort > "$scratch/zip.expected"
unzip -Z1 "$zip" | sort > "$scratch/zip.listed"
cmp -s "$scratch/zip.expected" "$scratch/zip.listed" || fail "$name.zip holds $(cat "$scratch/zip.listed")"
unzip -q "$zip" -d "$scratch/unzipped"
unzipped=$scratch/unzipped/$name
cmp -s "$unzipped/zirk.exe" "$ZIRK_EXE" || fail "the zip's zirk.exe is not the build's"
grep -q 'REPLACING THE SCRIPT' "$unzipped/zirk.html" || fail "the zip's zirk.html is not the manual page"
grep -qF 'zirk.exe board.ins' "$unzipped/zirk.html" || fail "the zip's zirk.html shows no example as typed in cmd.exe"
# Its README is for Windows users: every line ends in CR LF, for Notepad.
if tr -d '\r' < "$unzipped/README.txt" | cmp -s - "$unzipped/README.txt" ||
    tr '\r\n' '#\n' < "$unzipped/README.txt" | grep -qv '#$'; then
    fail "the zip's README.txt has a line that does not end in CR LF"
fi
grep -qF 'Unblock-File .\zirk.exe' "$unzipped/README.txt" || fail "the zip's README.txt is not the Windows users' one"
if command -v wine >/dev/null; then
    (cd "$unzipped" && ZIRK_EXE="$unzipped/zirk.exe" "$here/wine_zirk.sh" 'examples\board.ins' out.cmd >/dev/null 2>&1) ||
        fail "the zip's zirk.exe fails on its example"
    cmp -s "$unzipped/out.cmd" "$unzipped/examples/board.cmd" || fail "the zip's zirk.exe writes another script"
    ZIRK_EXE="$unzipped/zirk.exe" "$here/wine_zirk.sh" '/?' | tr -d '\r' > "$scratch/help"
    "$linux/zirk" --help | cmp -s - "$scratch/help" || fail "zirk.exe /? does not print the help"
else
    echo "windows_check: no wine here, the zip's zirk.exe is not run"
fi

objdump=x86_64-w64-mingw32-objdump
if "$objdump" -h "$ZIRK_EXE" | grep -q ' \.debug'; then fail "zirk.exe holds debug sections"; fi
"$objdump" -t "$ZIRK_EXE" | grep -qx 'no symbols' || fail "zirk.exe holds a symbol table"

ZIRK_UNDER_TEST="$here/wine_zirk.sh" ZIRK_WINDOWS=1 "$linux/tests/zirk_cli_tests"

"$linux/zirk_gen_placement" 50000 > "$scratch/generated.ins"
for input in "$source/examples/board.ins" "$source"/fuzz/corpus/* "$scratch/generated.ins"; do
    name=$(basename "$input")
    cp "$input" "$scratch/in.ins"
    (cd "$scratch" && "$linux/zirk" in.ins linux.cmd >linux.out 2>linux.err) && linux_status=0 || linux_status=$?
    (cd "$scratch" && "$here/wine_zirk.sh" in.ins windows.cmd >windows.out 2>windows.err) && windows_status=0 ||
        windows_status=$?
    [ "$linux_status" = "$windows_status" ] || fail "$name: exit status $windows_status, not $linux_status"
    cmp -s "$scratch/linux.cmd" "$scratch/windows.cmd" || fail "$name: another script"
    if tr '\r' '#' < "$scratch/windows.cmd" | grep -q '##'; then fail "$name: a CR is doubled"; fi
    sed 's/linux\.cmd/windows.cmd/' "$scratch/linux.out" > "$scratch/expected.out"
    tr -d '\r' < "$scratch/windows.out" | cmp -s - "$scratch/expected.out" || fail "$name: other console output"
    tr -d '\r' < "$scratch/windows.err" | cmp -s - "$scratch/linux.err" || fail "$name: other messages"
done
# File names are opened as given, whatever their characters, and the
# console shows them as they are.
for name in "板" "Ω" "Platine_ü"; do
    rm -rf "$scratch/names" && mkdir "$scratch/names"
    cp "$source/examples/board.ins" "$scratch/names/$name.ins"
    (cd "$scratch/names" && "$here/wine_zirk.sh" "$name.ins" "$name.cmd" >out 2>err) ||
        fail "$name.ins: exit status $?: $(cat "$scratch/names/err")"
    cmp -s "$scratch/names/$name.cmd" "$source/examples/board.cmd" || fail "$name.cmd: not the example's script"
    tr -d '\r' < "$scratch/names/out" | grep -qxF " Done ..  Output: $name.cmd " || fail "$name: the console shows $(cat "$scratch/names/out")"
    [ "$(ls "$scratch/names" | wc -l)" = 4 ] || fail "$name: other files made: $(ls "$scratch/names")"
done
# A read-only script is refused and kept, not replaced; a device's name
# (NUL) is written as the device, and no file of that name is made.
rm -rf "$scratch/files" && mkdir "$scratch/files"
cp "$source/examples/board.ins" "$scratch/files/board.ins"
echo previous > "$scratch/files/kept.cmd"
chmod 444 "$scratch/files/kept.cmd"
(cd "$scratch/files" && "$here/wine_zirk.sh" board.ins kept.cmd >out 2>err) && status=0 || status=$?
[ "$status" = 2 ] || fail "a read-only script: exit status $status"
[ "$(cat "$scratch/files/kept.cmd")" = previous ] || fail "a read-only script was changed"
tr -d '\r' < "$scratch/files/err" | grep -qF "Can't open output file" ||
    fail "a read-only script: the message is $(cat "$scratch/files/err")"
for device in NUL nul; do
    (cd "$scratch/files" && "$here/wine_zirk.sh" board.ins "$device" >out 2>err) ||
        fail "$device: exit status $?: $(cat "$scratch/files/err")"
done
[ "$(ls -A "$scratch/files" | sort | tr '\n' ' ')" = "board.ins err kept.cmd out " ] ||
    fail "files made for a device: $(ls -A "$scratch/files")"
# A picture whose name is the script's but for the case of its letters or
# the dots and spaces Windows drops from a name's end is refused.
for picture in OUT.CMD out.cmd. "out.cmd "; do
    (cd "$scratch/files" && "$here/wine_zirk.sh" --preview "$picture" board.ins out.cmd >out 2>err) && status=0 ||
        status=$?
    [ "$status" = 2 ] || fail "the picture $picture as the script: exit status $status"
    [ ! -e "$scratch/files/out.cmd" ] || fail "the picture $picture as the script: out.cmd was written"
done
echo "windows_check: zirk.exe passes the command-line cases and writes the same scripts"
