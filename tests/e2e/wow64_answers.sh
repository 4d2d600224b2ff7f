#!/usr/bin/env bash
# Wine still answers the WOW64 questions as tests/data/wow64_answers.txt
# recorded for this kind of prefix: the host's answers are held to that
# record.
. "$(dirname "$0")/lib.sh"

kind=$(basename "$WINEPREFIX")
expected=$(grep -v '^#' "$SOURCE_DIR/tests/data/wow64_answers.txt" |
  sed -n "s/^$kind //p")
[ -n "$expected" ] || fail "the recording has no line for $kind"
expect "what IsWow64Process2 and IsWow64Process answer ($kind)" \
  "$(wine "$PROGRAMS/wow64_answers.exe" | tr -d '\r')" "$expected"
