#!/usr/bin/env bash
# Checks that the committed preview/skeleton_table.inc is what
# scripts/skeleton_table makes from Debian's Unicode data and confusables,
# made here into the build folder.
#
# usage: check_skeleton_table.sh SOURCE_DIR OUT
set -euo pipefail
source_dir=$1
out=$2
confusables=/usr/lib/python3/dist-packages/confusable_homoglyphs/confusables.json
for data in /usr/share/unicode/DerivedNormalizationProps.txt "$confusables"; do
  if [ ! -r "$data" ]; then
    echo "skipped: $data is missing (apt-get install unicode-data" \
      "python3-confusable-homoglyphs)"
    exit 77
  fi
done
/usr/bin/python3 "$source_dir/scripts/skeleton_table" /usr/share/unicode \
  "$confusables" "$out"
committed=$source_dir/preview/skeleton_table.inc
cmp -s "$out" "$committed" && exit 0
echo "preview/skeleton_table.inc is not what scripts/skeleton_table makes:"
diff "$committed" "$out" | head -n 20 || true
echo "to make it again: scripts/skeleton_table"
exit 1
