#!/usr/bin/env bash
# Checks that the committed preview/ignorable_table.inc is what
# scripts/ignorable_table makes from Debian's Unicode data, made here into
# the build folder.
#
# usage: check_ignorable_table.sh SOURCE_DIR OUT
set -euo pipefail
source_dir=$1
out=$2
data=/usr/share/unicode/DerivedCoreProperties.txt
if [ ! -r "$data" ]; then
  echo "skipped: $data is missing (apt-get install unicode-data)"
  exit 77
fi
"$source_dir/scripts/ignorable_table" "$data" "$out"
committed=$source_dir/preview/ignorable_table.inc
cmp -s "$out" "$committed" && exit 0
echo "preview/ignorable_table.inc is not what scripts/ignorable_table makes:"
diff "$committed" "$out" | head -n 20 || true
echo "to make it again: scripts/ignorable_table"
exit 1
