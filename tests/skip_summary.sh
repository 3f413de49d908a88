#!/bin/sh
# Prints, after ctest, the tests it skipped with each one's reason, from
# ctest's log of the run: a GoogleTest skip's message (the lines between
# "FILE:LINE: Skipped" and "[  SKIPPED ]"), or the last line of any other
# skipped test's output that is not GoogleTest's own ("[ RUN ]" and such). ctest runs it last (CTEST_CUSTOM_POST_TEST, in
# the build folder's CTestCustom.cmake) and shows only the names of the
# tests skipped, not why. Nothing is printed when no test was skipped.
#
#   skip_summary.sh BUILD_DIR
# ctest writes its log as LastTest.log.tmp, renamed only once this has run.
log=$1/Testing/Temporary/LastTest.log.tmp
[ -f "$log" ] || exit 0
awk '
    function flush() {
        if (name != "" && skipped) {
            why = reason != "" ? reason : !told && last != "" ? last : "no reason given"
            lines[++count] = why "\t" name
        }
        name = ""; skipped = 0; told = 0; reason = ""; last = ""; in_output = 0; in_reason = 0
    }
    /^[0-9]+\/[0-9]+ Test: / { flush(); name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
    name == "" { next }
    /^Output:$/ && !in_output { in_output = 1; getline; next }
    in_output && /^<end of output>$/ { in_output = 0; next }
    in_output {
        if (/^\[  SKIPPED \]/) { in_reason = 0; next }
        if (in_reason) { reason = reason (reason == "" ? "" : " ") $0; next }
        if (/:[0-9]+: Skipped$/ || /\([0-9]+\): Skipped$/) { in_reason = 1; told = 1; next }
        if ($0 != "" && !/^\[[ =A-Z-]*\]/) last = $0
        next
    }
    /^Skip regular expression found in output/ { skipped = 1 }
    END {
        flush()
        if (count == 0) exit
        printf "%d %s skipped, and why:\n", count, count == 1 ? "test was" : "tests were"
        # By reason, then by name, so that the tests of one reason stand together.
        for (i = 2; i <= count; ++i)
            for (j = i; j > 1 && lines[j - 1] > lines[j]; --j) { t = lines[j]; lines[j] = lines[j - 1]; lines[j - 1] = t }
        for (i = 1; i <= count; ++i) {
            split(lines[i], part, "\t")
            if (part[1] != previous) printf "  %s:\n", part[1]
            printf "    %s\n", part[2]
            previous = part[1]
        }
    }' "$log"
