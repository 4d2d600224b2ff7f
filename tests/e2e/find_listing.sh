#!/usr/bin/env bash
# Wine's directory search still gives what tests/data/find_listing.txt
# recorded, short names included: the host's search is held to that file.
. "$(dirname "$0")/lib.sh"

recording=$SOURCE_DIR/tests/data/find_listing.txt
folder=$WORK/listing
mkdir -p "$folder"
while IFS= read -r line; do
  case "$line" in
    "make "*" -> "*)
      what=${line#make }
      ln -s "${what#* -> }" "$folder/${what% -> *}" ;;
    "make "*/) mkdir -p "$folder/${line#make }" ;;
    "make "*) : >"$folder/${line#make }" ;;
    "fifo "*) mkfifo "$folder/${line#fifo }" ;;
  esac
done <"$recording"

# The recorded lines of each pattern, and what Wine lists now.
patterns=$(sed -n 's/^list //p' "$recording")
while IFS= read -r pattern; do
  expected=$(awk -v p="list $pattern" '
    /^list / { on = ($0 == p); next }
    on && !/^#/ && !/^make / { print }' "$recording")
  actual=$(wine "$PROGRAMS/list_folder.exe" "$(winpath "$folder")\\$pattern" |
    tr -d '\r')
  if [ "$actual" == "$expected" ]; then
    pass "listing of $pattern"
  else
    fail "listing of $pattern"
    diff <(echo "$expected") <(echo "$actual") >&2 || true
  fi
done <<<"$patterns"
