#!/usr/bin/env bash
# Two release builds of the same tree, from two copies at different paths,
# into different folders, started at different times, the second as another
# user (when the test runs as root), with another umask and time zone: the
# shipped programs, the Linux patchpreview among them, are byte for byte the
# same. ctest sets SOURCE_DIR, WORK.
. "$(dirname "$0")/lib.sh"

first=$WORK/a
second="$WORK/b/a longer (path) & more"
as_other=()
other=""
test_cleanup() { [ -z "$other" ] || rm -rf "$other"; }
if [ "$(id -u)" -eq 0 ]; then
  # The other user builds in a folder of its own outside the clone, which
  # may stand in a home folder that no other user can enter.
  other=$(mktemp -d /tmp/patchlauncher-release-XXXXXX)
  chmod 755 "$other"
  second="$other/a longer (path) & more"
fi
copy_tree "$first/src"
copy_tree "$second/src"

if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$other"
  as_other=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  who="root, then nobody"
else
  who="$(id -un) both times (another user needs root)"
fi

"$first/src/scripts/release" --source "$first/src" --out "$first/dist" \
  >"$WORK/first.log" 2>&1 &
first_pid=$!
sleep 1.5  # a link time, were one recorded, would differ
(
  umask 027
  export TZ=Pacific/Chatham
  cd "$second"  # a folder the other user can stand in
  "${as_other[@]}" "$second/src/scripts/release" --source "$second/src" \
    --out "$second/dist"
) >"$WORK/second.log" 2>&1 || { cat "$WORK/second.log" >&2; exit 1; }
wait "$first_pid" || { cat "$WORK/first.log" >&2; exit 1; }

# where FILE OFFSET...: the section of FILE that holds each offset.
where() {
  local file=$1 at name size off found
  shift
  local sections
  sections=$(i686-w64-mingw32-objdump -h "$file" | grep -E '^ +[0-9]+ ')
  for at in "$@"; do
    found="the headers or past the sections"
    while read -r _ name size _ _ off _; do
      if [ $((16#$off)) -ne 0 ] && [ "$at" -ge $((16#$off)) ] &&
        [ "$at" -lt $((16#$off + 16#$size)) ]; then
        found=$name
      fi
    done <<<"$sections"
    echo "  offset $at: $found"
  done
}

for file in "$first/dist/"*; do
  name=$(basename "$file")
  if cmp -s "$file" "$second/dist/$name"; then
    pass "$name is the same ($(stat -c %s "$file") bytes)"
  else
    fail "$name differs between the two builds:"
    cmp -l "$file" "$second/dist/$name" 2>&1 | head -5 >&2 || true
    [ "$name" == SHA256SUMS ] ||
      where "$file" $(cmp -l "$file" "$second/dist/$name" 2>/dev/null |
        awk 'NR <= 5 { print $1 - 1 }') >&2
  fi
done
[ -f "$first/dist/PatchLauncher.exe" ] || fail "no PatchLauncher.exe"
# The Linux preview, for a package maker's CI: it runs here, and the sums
# name it.
version=$("$first/dist/patchpreview" --version 2>&1) &&
  [[ "$version" == "PatchPreview "* ]] &&
  pass "the release's patchpreview runs: $version" ||
  fail "the release's patchpreview: $version"
grep -q ' patchpreview$' "$first/dist/SHA256SUMS" &&
  pass "SHA256SUMS holds patchpreview" || fail "SHA256SUMS lacks patchpreview"
echo "built as $who"
