#!/usr/bin/env bash
# Wine's RegQueryValueExW still answers each call as
# tests/data/value_query.txt recorded: the host's simulated registry, behind
# the preview's reads of whole values, is held to that record.
. "$(dirname "$0")/lib.sh"

recording=$SOURCE_DIR/tests/data/value_query.txt
expected=$(grep -v '^#' "$recording")
actual=$(wine "$PROGRAMS/value_query.exe" | tr -d '\r')
if [ "$actual" == "$expected" ]; then
  pass "what RegQueryValueExW answers, call by call"
else
  fail "what RegQueryValueExW answers, call by call"
  diff <(echo "$expected") <(echo "$actual") >&2 || true
fi
