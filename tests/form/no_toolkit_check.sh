#!/usr/bin/env bash
# The form knows no toolkit: no Qt or Win32 header in its folder, and a
# program of the form's own tests loads no Qt library.
#   no_toolkit_check.sh SOURCE_DIR TEST_PROGRAM
set -euo pipefail
source_dir=$1
program=$2
status=0
if grep -rnE '#include *[<"](Q[A-Za-z]*|qt[a-z]*/|windows\.h|winuser\.h|commctrl\.h)' "$source_dir/src/form"; then
    echo "FAILED: the form includes a toolkit's header (above)"
    status=1
fi
if ldd "$program" | grep -iE 'libQt'; then
    echo "FAILED: $program loads Qt (above)"
    status=1
fi
exit "$status"
