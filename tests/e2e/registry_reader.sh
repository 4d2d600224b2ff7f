#!/usr/bin/env bash
# The launcher's registry reader over Wine's real registry: sizes at the
# 260-byte limit, value types, odd byte counts, the flag and both views.
. "$(dirname "$0")/lib.sh"
reg_reset

key='SOFTWARE\PatchLauncherTest'
read_value() { wine "$PROGRAMS/read_value.exe" "$@" | tr -d '\r'; }
hex_units() { # TEXT -> the units of an ASCII text in hex, blank-separated
  printf '%s' "$1" | od -An -tx1 -v | tr -s ' \n' '\n' | grep . |
    sed 's/^/00/' | tr a-f A-F | paste -sd' '
}
le_bytes() { # TEXT -> its UTF-16LE bytes in hex, for REG_BINARY
  printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n' | sed 's/../&00/g'
}

a129=$(printf 'a%.0s' $(seq 129))
b130=$(printf 'b%.0s' $(seq 130))
c130=$(printf 'c%.0s' $(seq 130))

reg_set 64 "$key" t129 REG_SZ "$a129"
reg_set 64 "$key" b130 REG_BINARY "$(le_bytes "$b130")"
reg_set 64 "$key" b261 REG_BINARY "$(le_bytes "$b130")41"
reg_set 64 "$key" s130 REG_SZ "$c130"
reg_set 64 "$key" empty REG_BINARY ""
reg_set 64 "$key" odd REG_BINARY "3200310030"
reg_set 64 "$key" dword REG_DWORD 0x00300035
reg_set 64 "$key" multi REG_MULTI_SZ 'one\0two'
reg_set 64 "$key" expand REG_EXPAND_SZ '%SystemRoot%\x'
reg_set 64 "$key" spaces REG_SZ '  21.0 '
reg_set 32 "$key" only32 REG_SZ '4.0.0'

expect "129 units and a zero (260 bytes)" "$(read_value 64 1 "$key" t129)" \
  "result=1 units=129 text=$(hex_units "$a129")"
expect "130 units, no zero (260 bytes)" "$(read_value 64 1 "$key" b130)" \
  "result=1 units=130 text=$(hex_units "$b130")"
expect "261 bytes" "$(read_value 64 1 "$key" b261)" "result=-1 untouched"
expect "130 units and a zero (262 bytes)" "$(read_value 64 1 "$key" s130)" \
  "result=-1 untouched"
expect "no data" "$(read_value 64 0 "$key" empty)" "result=0 units=0 text="
expect "odd byte count" "$(read_value 64 1 "$key" odd)" \
  "result=1 units=3 text=0032 0031 0030"
expect "a 4-byte number" "$(read_value 64 1 "$key" dword)" \
  "result=1 units=2 text=0035 0030"
expect "a multi-string" "$(read_value 64 1 "$key" multi)" \
  "result=1 units=3 text=$(hex_units one)"
expect "an expandable string" "$(read_value 64 1 "$key" expand)" \
  "result=1 units=14 text=$(hex_units '%SystemRoot%\x')"
expect "spaces kept" "$(read_value 64 1 "$key" spaces)" \
  "result=1 units=7 text=$(hex_units '  21.0 ')"
expect "names in any case" "$(read_value 64 1 'software\patchlaunchertest' SPACES nobuffer)" \
  "result=1"
expect "the flag is echoed" "$(read_value 64 0 "$key" spaces nobuffer)" \
  "result=0"
expect "a missing value" "$(read_value 64 1 "$key" nothing)" "result=-1 untouched"
expect "a missing key" "$(read_value 64 1 'SOFTWARE\PatchLauncherNone' x)" \
  "result=-1 untouched"

if [ "$(basename "$WINEPREFIX")" = win64 ]; then
  expect "32-bit view only, read in the 64-bit view" \
    "$(read_value 64 1 "$key" only32)" "result=-1 untouched"
  expect "32-bit view only, read in the 32-bit view" \
    "$(read_value 32 0 "$key" only32)" "result=0 units=5 text=$(hex_units 4.0.0)"
else
  # One registry: the view bit is ignored.
  expect "one registry, read with the 64-bit view bit" \
    "$(read_value 64 1 "$key" only32)" "result=1 units=5 text=$(hex_units 4.0.0)"
fi
reg_reset
