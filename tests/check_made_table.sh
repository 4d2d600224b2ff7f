#!/usr/bin/env bash
# Checks that a committed table is what its script makes from Debian's data,
# made here into the build folder: skipped (77) when the script says its data
# is missing (its status 2), failed with the difference when the two differ.
#
# usage: check_made_table.sh COMMITTED SCRIPT [ARGS...] OUT
#        (SCRIPT writes OUT, its last argument)
set -euo pipefail
committed=$1
shift
out=${!#}
set +e
said=$("$@" 2>&1)
status=$?
set -e
if [ "$status" -eq 2 ]; then
  echo "skipped: $said"
  exit 77
fi
[ "$status" -eq 0 ] || { echo "$said"; exit 1; }
cmp -s "$out" "$committed" && exit 0
echo "$committed is not what $(basename "$1") makes:"
diff "$committed" "$out" | head -n 20 || true
echo "to make it again: scripts/$(basename "$1")"
exit 1
