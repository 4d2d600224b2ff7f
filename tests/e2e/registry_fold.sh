#!/usr/bin/env bash
# Wine's registry still takes for an ASCII letter in a key or value name
# only what tests/data/registry_fold.txt recorded: the export reader and the
# preview's snapshot fold names by that record.
. "$(dirname "$0")/lib.sh"

recording=$SOURCE_DIR/tests/data/registry_fold.txt
expected=$(grep -v '^#' "$recording")
actual=$(wine "$PROGRAMS/registry_fold.exe" | tr -d '\r')
if [ "$actual" == "$expected" ]; then
  pass "the units the registry takes for ASCII letters"
else
  fail "the units the registry takes for ASCII letters"
  diff <(echo "$expected") <(echo "$actual") >&2 || true
fi
