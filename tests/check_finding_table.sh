#!/usr/bin/env bash
# Checks that the package makers' guide's table of the finding codes
# (docs/making-packages.md), between its two markers, is what the preview's
# own table says (tests/tools/finding_table).
#
# usage: check_finding_table.sh SOURCE_DIR FINDING_TABLE
set -euo pipefail
guide=$1/docs/making-packages.md
made=$("$2")
held=$(sed -n '/^<!-- finding codes: made by tests\/tools\/finding_table -->$/,/^<!-- end of the finding codes -->$/p' \
  "$guide" | sed '1d;$d')
[ "$made" == "$held" ] && exit 0
echo "docs/making-packages.md's table of finding codes is not the preview's table:"
diff <(echo "$held") <(echo "$made") | head -n 20 || true
echo "to make it again: build/host/tests/finding_table, between the markers"
exit 1
