#!/bin/sh
# Checks skip_summary.sh on a log as ctest writes it: a GoogleTest test
# skipped with a reason of two lines, one skipped with none, another
# test skipped by its output and one that passed; only the skipped are
# listed, by reason.
#
#   skip_summary_test.sh SOURCE_DIR
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/Testing/Temporary"

entry() {  # entry NAME REASON_LINE OUTPUT...
    name=$1 reason=$2
    shift 2
    printf '%s\n' "1/4 Testing: $name" "1/4 Test: $name" "Command: \"x\"" "Directory: /x" "Output:" \
        "----------------------------------------------------------" "$@" "<end of output>" "Test time =   0.01 sec" \
        "----------------------------------------------------------" "$reason"
}
{
    entry A.Strace "Test Pass Reason:" "[ RUN      ] A.Strace" "/x/a_test.cpp:12: Skipped" "strace is not" \
        "installed" "[  SKIPPED ] A.Strace (0 ms)" "[  SKIPPED ] 1 test, listed below:"
    echo "Skip regular expression found in output. Regex=[\\[  SKIPPED \\]]"
    entry B.Passes "Test Passed." "[ RUN      ] B.Passes" "[       OK ] B.Passes (0 ms)"
    entry C.Bare "Test Pass Reason:" "[ RUN      ] C.Bare" "/x/c_test.cpp:3: Skipped" "[  SKIPPED ] C.Bare (0 ms)"
    echo "Skip regular expression found in output. Regex=[\\[  SKIPPED \\]]"
    entry d_script "Test Pass Reason:" "checking" "no browser here" "[  SKIPPED ]"
    echo "Skip regular expression found in output. Regex=[\\[  SKIPPED \\]]"
    entry A.Root "Test Pass Reason:" "/x/a_test.cpp:40: Skipped" "strace is not installed" "[  SKIPPED ] A.Root (0 ms)"
    echo "Skip regular expression found in output. Regex=[\\[  SKIPPED \\]]"
} >"$scratch/Testing/Temporary/LastTest.log.tmp"

sh "$1/tests/skip_summary.sh" "$scratch" >"$scratch/got"
cat >"$scratch/expected" <<'END'
4 tests were skipped, and why:
  no browser here:
    d_script
  no reason given:
    C.Bare
  strace is not installed:
    A.Root
    A.Strace
END
diff "$scratch/expected" "$scratch/got" >&2 || { echo "skip_summary_test: the summary is not as above (- expected)" >&2; exit 1; }
rm "$scratch/Testing/Temporary/LastTest.log.tmp"
[ -z "$(sh "$1/tests/skip_summary.sh" "$scratch")" ] || { echo "skip_summary_test: a summary without a log" >&2; exit 1; }
