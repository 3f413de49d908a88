#!/bin/sh
# Runs the README's commands as written, in copies of the sources, never
# in the build folder under test, whose install_manifest.txt stays the
# user's:
# - converting the example, installing, a ctest in the same build folder
#   and uninstalling, in that order; the install as root and the rest as
#   an ordinary user where the test runs as root, the install below a
#   DESTDIR; uninstalling must leave nothing, folders included;
# - where dpkg is, making the Debian package twice, under umasks 022 and
#   002, in folders of different depth and in different time zones: the
#   two must be the same to the byte, its Depends computed, lintian (where
#   installed) must find no error or warning, and the packaged zirk must
#   convert the example; where strace and apt are, every program the
#   package commands run must come from a package the README names, one
#   they depend on, or one a minimal Debian has.
#
#   install_test.sh BUILD_DIR SOURCE_DIR CMAKE CPACK CTEST
set -eu
build=$1 source=$2 cmake=$3 cpack=$4 ctest=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
tools=$(dirname "$cmake"):$(dirname "$cpack"):$(dirname "$ctest"):$PATH

fail() { echo "install_test: $*" >&2; exit 1; }

readme() { sh "$source/tests/readme_command.sh" "$source/README.md" "$1"; }

# The build folder's install files as they are, to tell that none changed.
install_files_of() {
    for f in install_manifest.txt install_folders.txt installed-page; do
        if [ -e "$1/$f" ]; then cksum "$1/$f" 2>/dev/null || echo "$f: a folder"; else echo "$f: none"; fi
    done
}
build_before=$(install_files_of "$build")

copy_sources() {
    mkdir -p "$1"
    # Copies, not links: installing keeps a link a link.
    for f in CMakeLists.txt CHANGELOG LICENSE README.md cmake src examples tests fuzz bench; do
        cp -R "$source/$f" "$1/"
    done
}

converts_example() {
    (cd "$scratch" && "$1" "$source/examples/board.ins" out.cmd >/dev/null) || fail "$1 failed"
    cmp "$scratch/out.cmd" "$source/examples/board.cmd" || fail "$1 wrote another script"
}

names_examples() {
    zcat "$1" | grep -qF "$2/share/doc/zirk/examples" || fail "$1 does not name $2/share/doc/zirk/examples"
}

# Where the test runs as root, the README's commands run as a user who is
# not, and "sudo" as root, as on a user's machine; otherwise all as the
# test's user. sudo installs below DESTDIR either way.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
    user_prefix="setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups env HOME=$scratch/home"
    mkdir "$scratch/home" && chown nobody "$scratch/home"
else
    user_prefix=""
fi
# Runs README commands in a folder: every cmake, ctest and zirk the user's,
# the commands after sudo root's.
run_readme() {
    folder=$1 commands=$2
    (cd "$folder" && PATH=$tools sh -eu -c "
        cmake() { $user_prefix \"$cmake\" \"\$@\"; }
        ctest() { $user_prefix \"$ctest\" \"\$@\"; }
        sudo() { command \"\$@\"; }
        $commands") > "$scratch/log" 2>&1 || { cat "$scratch/log" >&2; return 1; }
}

# A user's build folder: convert, install, test, uninstall.
user=$scratch/user
copy_sources "$user"
[ -z "$user_prefix" ] || chown -R nobody "$user"
readme_zirk=$(readme "convert the example" | sed "s|\./build/zirk|$user_prefix ./build/zirk|")
run_readme "$user" "$readme_zirk" || fail "the README's quick start fails"
cmp "$user/zirk.cmd" "$source/examples/board.cmd" || fail "the README's quick start wrote another script"

# Another prefix first: the page names the folder it went to.
"$cmake" --install "$user/build" --prefix "$scratch/prefix-b" >/dev/null
names_examples "$scratch/prefix-b/share/man/man1/zirk.1.gz" "$scratch/prefix-b"

root=$scratch/root
mkdir "$root"
export DESTDIR="$root"
run_readme "$user" "$(readme install)" || fail "the README's install command fails"
installed=$root/usr/local
for f in bin/zirk share/man/man1/zirk.1.gz share/doc/zirk/examples/board.ins share/doc/zirk/copyright \
         share/doc/zirk/changelog.gz; do
    [ -f "$installed/$f" ] || fail "the README's install command did not put $f"
done
names_examples "$installed/share/man/man1/zirk.1.gz" /usr/local
converts_example "$installed/bin/zirk"
if [ -n "$user_prefix" ]; then
    left=$(find "$user/build" -user 0 ! -name install_manifest.txt ! -name install_folders.txt)
    [ -z "$left" ] || fail "installing as root leaves files of root's in the build folder: $left"
fi
manifest=$(cksum "$user/build/install_manifest.txt")
run_readme "$user" "ctest --test-dir build -R '^manual_page'" || fail "ctest fails after installing"
[ "$(cksum "$user/build/install_manifest.txt")" = "$manifest" ] || fail "ctest changed install_manifest.txt"
[ -f "$installed/bin/zirk" ] || fail "ctest removed the installed zirk"
run_readme "$user" "$(readme uninstall)" || fail "the README's uninstall command fails"
left=$(find "$root" -mindepth 1)
[ -z "$left" ] || fail "uninstalling leaves $left"
unset DESTDIR
[ "$(install_files_of "$build")" = "$build_before" ] || fail "the test changed the install files of $build"

if ! command -v dpkg-buildflags >/dev/null || ! command -v dpkg-deb >/dev/null; then
    echo "install_test: no dpkg-buildflags or dpkg-deb here, the Debian package is not tried"
    exit 0
fi
commands=$(readme "make the package")
one=$scratch/one two=$scratch/a/deeper/folder/two
copy_sources "$one"
copy_sources "$two"
# Sources checked out under umask 002 are writable by the group.
chmod -R g+w "$two"
(umask 022 && cd "$one" && TZ=UTC PATH=$tools sh -eu -c "$commands") > "$scratch/one.log" 2>&1 ||
    { cat "$scratch/one.log" >&2; fail "the README's package commands fail"; }
tracing=""
if command -v strace >/dev/null && command -v apt-cache >/dev/null && command -v dpkg-query >/dev/null; then
    tracing="strace -f -qq -e trace=execve -e signal=none -o $scratch/programs"
fi
(umask 002 && cd "$two" && TZ=NZ-CHAT PATH=$tools $tracing sh -eu -c "$commands") > "$scratch/two.log" 2>&1 ||
    { cat "$scratch/two.log" >&2; fail "the README's package commands fail under umask 002"; }
deb=$(ls "$one"/build-deb/*.deb)
other=$(ls "$two"/build-deb/*.deb)
[ "$(basename "$deb")" = "$(basename "$other")" ] || fail "the two builds name their packages differently"
cmp "$deb" "$other" || fail "two builds of the same sources, in other folders under other umasks, differ"
[ ! -e "$one/build-deb/zirk_gen_placement" ] || fail "the program's own build makes zirk_gen_placement"
depends=$(dpkg-deb -f "$deb" Depends)
case $depends in
*libc6*libstdc++6*|*libstdc++6*libc6*) ;;
*) fail "the package's Depends, \"$depends\", names not both libc6 and libstdc++6" ;;
esac

if [ -n "$tracing" ]; then
    # What the README has one install, and what comes with it.
    wanted=$(readme "packages to pack" | sed 's/.*apt-get install//')
    # shellcheck disable=SC2086
    apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
        --no-enhances $wanted 2>/dev/null | grep -v '^ ' | tr -d '<>' | sort -u > "$scratch/allowed"
    dpkg-query -W -f '${Package} ${Priority}\n' | awk '$2 == "required" { print $1 }' >> "$scratch/allowed"
    sed -n 's/^[0-9]* *execve("\([^"]*\)".* = 0$/\1/p' "$scratch/programs" | sort -u | while read -r program; do
        case $program in "$scratch"/*) continue ;; esac  # built here
        real=$(readlink -f "$program")
        package=$(dpkg-query -S "$real" 2>/dev/null || dpkg-query -S "${real#/usr}" 2>/dev/null ||
                  dpkg-query -S "$program" 2>/dev/null) ||
            { [ "$(dirname "$cmake")" != "$(dirname "$program")" ] || continue  # a cmake of one's own
              fail "the package commands run $program, of no package"; }
        package=${package%%:*}
        grep -qxF "$package" "$scratch/allowed" ||
            fail "the package commands run $program, of $package, which the README does not name: $wanted"
    done
else
    echo "install_test: no strace or apt here, the programs the package commands run are not checked"
fi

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
echo "install_test: the README's commands converted, installed, tested and uninstalled leaving nothing;" \
     "packed $(basename "$deb") under two umasks to the same bytes, Depends: $depends"
