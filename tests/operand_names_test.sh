#!/bin/sh
# Checks that --help, the manual page and the README call the operands by
# the same names: placement.ins, output.cmd and picture.svg. The console's
# usage line, " Usage : ZIRK  FileName(.ins) <output.cmd>", is a fixed text
# that callers may rely on, and is left as it is.
#
#   operand_names_test.sh ZIRK SOURCE_DIR
set -eu
zirk=$1 source=$2

fail() { echo "operand_names_test: $*" >&2; exit 1; }

help=$("$zirk" --help)
readme=$source/README.md page=$source/src/zirk.1.in
echo "$help" | grep -qxF 'Usage: zirk [OPTION]... placement.ins [output.cmd]' || fail "--help names the operands otherwise"
echo "$help" | grep -qF -- '--preview picture.svg ' || fail "--help names the picture otherwise"
grep -qxF 'zirk [--strict] [--preview picture.svg] [-q] [--] placement.ins [output.cmd]' "$readme" ||
    fail "README.md shows the command line otherwise"
synopsis=$(sed -n '/^\.Sh SYNOPSIS/,/^\.Sh /p' "$page")
for line in '.Op Fl -preview Ar picture.svg' '.Ar placement.ins' '.Op Ar output.cmd'; do
    echo "$synopsis" | grep -qxF "$line" || fail "the manual's synopsis has no \"$line\""
done
# Names the three once used for the same operands.
for text in "$readme" "$page"; do
    if grep -nE 'FILE\.ins|FILE\.svg|\[SCRIPT\]|Ar (FILE|SCRIPT)' "$text" >&2; then
        fail "$(basename "$text") names an operand otherwise"
    fi
done
if echo "$help" | grep -nE 'FILE|SCRIPT' >&2; then fail "--help names an operand otherwise"; fi
