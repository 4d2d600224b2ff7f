#!/usr/bin/env bash
# Wine still gives each UTF-16 unit the upper case that
# tests/data/upcase_table.txt recorded: the host platform folds and orders
# file names by that record.
. "$(dirname "$0")/lib.sh"

recording=$SOURCE_DIR/tests/data/upcase_table.txt
if diff <(grep -v '^#' "$recording") \
  <(wine "$PROGRAMS/upcase_table.exe" | tr -d '\r') >"$WORK/diff.txt"; then
  pass "the upper case of every unit"
else
  fail "the upper case of every unit"
  head -n 20 "$WORK/diff.txt" >&2
fi
