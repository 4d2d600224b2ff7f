# Shared by the test scripts, end-to-end (e2e/lib.sh) and release
# (release/lib.sh): checks that count what fails, and the verdict when the
# script exits. A script may define test_cleanup, which runs first at exit
# whatever happened, and test_last_checks, which runs only when the script
# did not stop early.

failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

pass() { echo "ok: $*"; }

# expect DESCRIPTION ACTUAL EXPECTED
expect() {
  if [ "$2" == "$3" ]; then pass "$1"; else fail "$1: got '$2', expected '$3'"; fi
}

# expect_lines DESCRIPTION ACTUAL LINE...: ACTUAL is exactly these lines, in
# this order (none: ACTUAL is empty).
expect_lines() {
  local what=$1 actual=$2
  shift 2
  local expected
  expected=$(printf '%s\n' "$@")
  [ "$#" -eq 0 ] && expected=""
  if [ "$actual" == "$expected" ]; then
    pass "$what"
  else
    fail "$what"
    echo "--- expected" >&2; echo "$expected" >&2
    echo "--- got" >&2; echo "$actual" >&2
  fi
}

test_cleanup() { :; }
test_last_checks() { :; }

# A script that stopped (set -e, a failed command) fails with its status; one
# that ran to its end fails when any check did.
harness_finish() {
  local status=$?
  test_cleanup
  if [ "$status" -ne 0 ]; then
    echo "the test script stopped with status $status" >&2
    exit "$status"
  fi
  test_last_checks
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
trap harness_finish EXIT
