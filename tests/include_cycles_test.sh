#!/bin/sh
# Checks that the sources' includes run one way, from run control down to
# the formats: no file includes itself through others, a .cpp and its .h
# counted as one file (kernels.cpp including what includes kernels.h is a
# cycle). Reads the "#include" lines of the folder's files; prints each
# cycle found and fails on any.
#
#   include_cycles_test.sh SRC_DIR
set -eu
cd "$1"
for f in *.h *.cpp *.in; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f" |
        while read -r inc; do printf '%s %s\n' "${f%.*}" "${inc%.*}"; done
done | awk '
    # One edge a pair of files; a file and its own header are one node.
    $1 != $2 && !seen[$1 " " $2]++ { to[$1] = to[$1] " " $2; node[$1]; node[$2] }
    # Depth first: a file met again while it is still on the path closes
    # a cycle, printed as the path from it.
    function visit(n,   i, j, k, parts, path) {
        state[n] = 1; stack[++depth] = n
        k = split(to[n], parts, " ")
        for (i = 1; i <= k; i++) {
            if (state[parts[i]] == 1) {
                for (j = depth; stack[j] != parts[i]; j--) ;
                path = stack[j]
                for (j++; j <= depth; j++) path = path " -> " stack[j]
                print "include cycle: " path " -> " parts[i]
                cycles++
            } else if (state[parts[i]] == 0) visit(parts[i])
        }
        depth--; state[n] = 2
    }
    END { for (n in node) if (state[n] == 0) visit(n); exit cycles > 0 }'
