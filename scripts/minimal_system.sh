#!/usr/bin/env bash
# Makes, caches and runs commands in a minimal Debian system, the bare machine a player might
# have: only its C library and what is asked for, none of this machine's libraries.
#
#   bash scripts/minimal_system.sh SUITE [--package P]... [--bind DIR]... [-- COMMAND ARG...]
#
# SUITE is a Debian release (bookworm, sid). The system is made once with
# `debootstrap --variant=minbase`, the packages installed into it, and kept under
# ${TMPDIR:-/tmp}/client_ext-systems/ keyed by the suite, the packages and this script, so that
# later runs reuse it. Without a command it prints the system's root folder. With one it runs it
# inside the system (chroot) in a mount namespace of its own, with /proc, /dev and each --bind
# folder mounted at the same path as outside; the mounts end with the command, so parallel runs
# never unmount each other's. The network is this machine's: a server on 127.0.0.1 outside is
# reached at 127.0.0.1 inside. Exits 77 with one line of why when it cannot run (not root, no
# debootstrap, the archive out of reach).
set -euo pipefail

skip() {
  echo "skipped: $*" >&2
  exit 77
}

suite=${1:?usage: minimal_system.sh SUITE [--package P]... [--bind DIR]... [-- COMMAND...]}
shift
packages=()
binds=()
while (($#)); do
  case $1 in
    --package) packages+=("$2"); shift 2 ;;
    --bind) binds+=("$(realpath "$2")"); shift 2 ;;
    --) shift; break ;;
    *) echo "minimal_system.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

[ "$(id -u)" -eq 0 ] || skip "a minimal $suite system needs root (debootstrap, chroot, mounts)"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (bash scripts/setup.sh installs it)"
command -v unshare >/dev/null || skip "unshare is not installed"

key=$( { echo "$suite"; printf '%s\n' "${packages[@]}" | sort; cat "$0"; } | sha256sum | cut -c1-16)
cache=${TMPDIR:-/tmp}/client_ext-systems
root=$cache/$suite-$key
mkdir -p "$cache"

make_system() {  # into a folder of its own, renamed into place only when whole
  local work
  work=$(mktemp -d "$cache/.making-$suite-XXXXXX")
  if ! debootstrap --variant=minbase "$suite" "$work" >"$work.log" 2>&1; then
    tail -n 5 "$work.log" >&2
    rm -rf "$work" "$work.log"
    skip "debootstrap $suite failed (is Debian's archive reachable?)"
  fi
  # The archive these machines reach is a fixed snapshot; sid's Release file is past its date.
  echo 'Acquire::Check-Valid-Until "false";' >"$work/etc/apt/apt.conf.d/99no-valid-until"
  cp /etc/resolv.conf "$work/etc/resolv.conf" 2>/dev/null || true
  if ((${#packages[@]})); then
    if ! chroot "$work" sh -c "apt-get update -q && DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends ${packages[*]} && apt-get clean" \
        >>"$work.log" 2>&1; then
      tail -n 5 "$work.log" >&2
      rm -rf "$work" "$work.log"
      skip "could not install ${packages[*]} into a minimal $suite system"
    fi
  fi
  rm -f "$work.log"
  mv "$work" "$root"
}

exec 9>"$root.lock"
flock 9
[ -d "$root" ] || make_system
flock -u 9

if (($# == 0)); then
  echo "$root"
  exit 0
fi

mounts='mount -t proc proc "$ROOT/proc" && mount --rbind /dev "$ROOT/dev"'
for b in "${binds[@]}"; do
  mkdir -p "$root$b"
  mounts+=" && mount --bind '$b' \"\$ROOT$b\""
done
ROOT=$root exec unshare --mount --propagation private \
  sh -c "$mounts && exec chroot \"\$ROOT\" \"\$@\"" sh "$@"
