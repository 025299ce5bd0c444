#!/bin/sh
# run_toolkit_tests.sh DEFAULT-PREFIX TESTS.exe [ARGS...]
#
# The toolkit's tests make real windows, so they run on a private X server and
# in a Wine prefix of their own (next to $WINEPREFIX, or DEFAULT-PREFIX). Wine
# starts one desktop process per prefix, on the display of whichever program
# needs it first: shared with tests that run without a display, the windows
# here could not be made, and a desktop left on this X server would die with
# it under the tests that come after. Leaves no process behind.
set -e
here=$(cd "$(dirname "$0")" && pwd)
default_prefix=$1; shift
WINEPREFIX=${WINEPREFIX:-$default_prefix}-toolkit
export WINEPREFIX
status=0
xvfb-run -a "$here/../../tools/wine-run" "$WINEPREFIX" "$@" || status=$?
/usr/lib/wine/wineserver -k 2>/dev/null || true
exit $status
