#!/usr/bin/env bash
# What Wine's reg export writes of HKLM\SOFTWARE that tells which view the
# file holds is still what tests/data/export_view.txt recorded, which the
# export reader's tests read: in a 64-bit prefix the export of the 32-bit
# reg.exe (plain "wine reg": the 32-bit view alone) and of the 64-bit one
# (both views, the 32-bit one under Wow6432Node); in a 32-bit prefix the
# export of its only reg.exe.
. "$(dirname "$0")/lib.sh"

recording=$SOURCE_DIR/tests/data/export_view.txt
arch=$(basename "$WINEPREFIX")

# view_lines FILE: of the export, the [key] lines of SOFTWARE, of the keys
# named Wow6432Node and of the CurrentVersion keys, and the values of these
# that name the program folders.
view_lines() {
  iconv -f UTF-16 -t UTF-8 "$1" | tr -d '\r' | awk '
    BEGIN {
      root = "[hkey_local_machine\\software"
      keys[root "]"]
      keys[root "\\classes\\wow6432node]"]
      keys[root "\\microsoft\\windows\\currentversion]"]
      keys[root "\\wow6432node]"]
      keys[root "\\wow6432node\\microsoft\\windows\\currentversion]"]
    }
    /^\[/ {
      keep = tolower($0) in keys
      folders = keep && tolower($0) ~ /currentversion\]$/
      if (keep) print
      next
    }
    folders && /^"(ProgramFiles|CommonFiles)Dir( \(x86\))?"=/ { print }
    folders && /^"(Program|Common)W6432Dir"=/ { print }
  '
}

# recorded NAME: the lines recorded for the export NAME.
recorded() {
  awk -v name="export $1" '
    /^#/ { next }
    /^export / { on = ($0 == name); next }
    on
  ' "$recording"
}

# check NAME REG...: HKLM\SOFTWARE exported by the reg command REG... has
# the lines recorded for NAME.
check() {
  local name=$1 file="$WORK/${1// /_}.reg" expected actual
  shift
  "$@" export 'HKLM\SOFTWARE' "$(winpath "$file")" /y >/dev/null 2>&1 || true
  if [ ! -s "$file" ]; then
    fail "no export of HKLM\\SOFTWARE by $name"
    return
  fi
  expected=$(recorded "$name")
  [ -n "$expected" ] || fail "nothing recorded for $name"
  actual=$(view_lines "$file")
  if [ "$actual" == "$expected" ]; then
    pass "what the export of $name tells of its view"
  else
    fail "what the export of $name tells of its view"
    diff <(echo "$expected") <(echo "$actual") >&2 || true
  fi
}

if [ "$arch" = win64 ]; then
  check "win64 reg32" wine reg
  check "win64 reg64" wine "$PROGRAMS/with_env.exe" -- \
    'C:\windows\sysnative\reg.exe'
else
  check "win32 reg32" wine reg
fi
