#!/bin/sh
# Runs the Windows build of zirk, named by ZIRK_EXE, under wine: the tests
# run it in place of the Linux build through ZIRK_UNDER_TEST.
WINEDEBUG=-all exec wine "$ZIRK_EXE" "$@"
