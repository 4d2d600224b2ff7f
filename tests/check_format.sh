#!/usr/bin/env bash
# Checks that every C++ file of the repository follows its .clang-format; on
# a difference, names the files and the command that reformats them.
#
# usage: check_format.sh SOURCE_DIR CLANG_FORMAT
set -euo pipefail
cd "$1"
format=$2
if ! [ -x "$format" ] || ! "$format" --version | grep -q 'version 14\.'; then
  echo "skipped: Debian's clang-format 14 is needed (apt-get install clang-format)"
  exit 77
fi

# The files git tracks; in a copy without git, those below the top folder
# outside build/.
if ! files=$(git ls-files '*.cpp' '*.h' 2>/dev/null) || [ -z "$files" ]; then
  files=$(find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print)
fi
mapfile -t files <<<"$files"

# --dry-run writes one warning per difference, "FILE:LINE:COL: ...".
report=$("$format" --dry-run "${files[@]}" 2>&1) || true
off=$(grep -o '^[^:]*:[0-9]*:[0-9]*: ' <<<"$report" | cut -d: -f1 | sort -u || true)
[ -z "$off" ] && exit 0
echo "not in the house style (.clang-format):"
sed 's/^/  /' <<<"$off"
echo "$report" | head -n 40
echo "to reformat: clang-format -i \$(git ls-files '*.cpp' '*.h')"
exit 1
