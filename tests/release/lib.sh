# Shared by the release tests: the harness of checks and the copy of the
# working tree that each builds a release from. ctest sets SOURCE_DIR and
# WORK; the scratch folder WORK starts empty.
set -euo pipefail
: "${SOURCE_DIR:?}" "${WORK:?}"
. "$(dirname "${BASH_SOURCE[0]}")/../harness.sh"

rm -rf "$WORK"
mkdir -p "$WORK"

# copy_tree DIR: the working tree, without build output or history.
copy_tree() {
  mkdir -p "$1"
  (cd "$SOURCE_DIR" && tar --exclude=./build --exclude=./dist --exclude=./.git \
    -cf - .) | tar -xf - -C "$1"
}
