#!/bin/sh
# Prints the commands README.md shows below the line
# "<!-- tested: WHAT -->", the fenced block that follows it, so that the
# tests and CI run what the README says, as it says it.
#
#   readme_command.sh README WHAT
set -eu
awk -v marker="<!-- tested: $2 -->" '
    $0 == marker { marked = 1; next }
    marked && /^```/ { if (inside) { found = 1; exit } inside = 1; next }
    inside { print }
    END { if (!found) exit 1 }' "$1" || { echo "readme_command: README.md shows no \"$2\"" >&2; exit 1; }
