# Sourced by the demo, test and bench commands: installs from Debian's archive
# what the command needs and does nothing when all of it is there. The demo
# sets setup_for=demo first and the release setup_for=release; anything else
# gets the test packages.
set -euo pipefail

# What the demo uses: the cross build of PatchLauncher.exe and Wine.
demo_packages=(cmake ninja-build g++-mingw-w64-i686 wine wine32:i386 wine64)
# What the release uses: the cross build, the Linux build of the preview
# (with libcrypto, linked in), the archive of a commit, signing.
release_packages=(cmake ninja-build g++-mingw-w64-i686 g++ libssl-dev git
  openssl osslsigncode)
# What the tests use: the demo's, the release's (its tests run it), and
# besides the host build (libcrypto for the Linux preview's signature check)
# and its test libraries, clang for the fuzz targets, the display tools of
# the warning box test, the style check, the icon check, and the Unicode
# data and confusables that the preview's tables of invisible characters and
# skeletons are checked against.
test_packages=("${demo_packages[@]}" "${release_packages[@]}" g++ libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev xvfb
  xdotool imagemagick clang-format python3 unicode-data
  python3-confusable-homoglyphs)

setup_log=$PWD/build/setup.log
# How long to wait for another package install to let go of the lock.
setup_lock_wait=600

setup_say() { echo "setup: $*"; }

setup_fail() {
  setup_say "FAILED: $1; the log is $setup_log"
  tail -n 15 "$setup_log" | sed 's/^/  | /'
  exit 1
}

# Whether a process holds the package manager's locks. apt and dpkg take
# them with fcntl(), which /proc/locks lists by inode.
setup_locked() {
  local lock inode
  for lock in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock \
    /var/lib/apt/lists/lock /var/cache/apt/archives/lock; do
    inode=$(stat -c %i "$lock" 2>/dev/null) || continue
    grep -Eq "[0-9a-f]+:[0-9a-f]+:$inode " /proc/locks && return 0
  done
  return 1
}

# setup_step WHAT COMMAND...: runs an install step into the log, after any
# other install has let go of the lock. apt waits for dpkg's lock itself
# (DPkg::Lock::Timeout), but neither "dpkg --add-architecture" nor the
# package lists' lock of "apt-get update" waits; a step that lost a race for
# the lock is tried again.
setup_step() {
  local what=$1 deadline=$((SECONDS + setup_lock_wait)) said=""
  shift
  setup_say "$what"
  while :; do
    while setup_locked && [ "$SECONDS" -lt "$deadline" ]; do
      [ -n "$said" ] || setup_say "waiting for another package install to finish ..."
      said=1
      sleep 2
    done
    echo "--- $what: $*" >>"$setup_log"
    "$@" >>"$setup_log" 2>&1 </dev/null && return 0
    if ! tail -n 5 "$setup_log" |
      grep -Eqi 'could not get lock|lock was locked|unable to (lock|acquire)' ||
      [ "$SECONDS" -ge "$deadline" ]; then
      setup_fail "$what"
    fi
    sleep 2
  done
}

setup_install() { # PACKAGE...
  local p missing=() sudo=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" ||
      [[ " ${missing[*]} " == *" $p "* ]] || missing+=("$p")
  done
  [ "${#missing[@]}" -ne 0 ] || return 0

  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || {
      echo "setup: ${missing[*]} missing, and installing needs root or sudo" >&2
      exit 1
    }
    sudo=(sudo)
  fi
  mkdir -p "$(dirname "$setup_log")"
  : >"$setup_log"
  local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q
    -o DPkg::Lock::Timeout="$setup_lock_wait")
  # Wine's 32-bit half needs the i386 architecture.
  if [[ " ${missing[*]}" == *":i386"* ]] &&
    ! dpkg --print-foreign-architectures | grep -qx i386; then
    setup_step "adding the i386 architecture" "${sudo[@]}" dpkg --add-architecture i386
  fi
  setup_step "updating the package lists" "${apt[@]}" update
  setup_step "installing ${missing[*]}" "${apt[@]}" install -y \
    --no-install-recommends "${missing[@]}"
  setup_say "done (log: $setup_log)"
}

case ${setup_for:-test} in
demo) setup_install "${demo_packages[@]}" ;;
release) setup_install "${release_packages[@]}" ;;
*) setup_install "${test_packages[@]}" ;;
esac

export WINEDEBUG=-all
jobs=$(nproc 2>/dev/null || echo 2)
