#!/usr/bin/env bash
# Prints what installing each Debian package of a package build would add to a Debian system
# that holds only the required packages: the number of packages apt would pull in and their
# installed size (Recommends left out), from `apt-get --simulate` against such a package state.
# The packages of the build itself (ninelines-data for the game and the server) are given to
# apt beside the one measured and not counted.
#
#   scripts/package-deps.sh [BUILD_DIR]      (default build/package, as scripts/package.sh makes)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/package}" && pwd)"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/ninelines-deps.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

# The required and essential packages and everything they depend on, as this machine has them
# installed: a package state in which apt can resolve.
required="$(dpkg-query -W -f='${Package} ${Priority} ${Essential}\n' | awk '$2 == "required" || $3 == "yes" {print $1}')"
# shellcheck disable=SC2086
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
  --no-enhances $required 2>/dev/null | grep -v '^[ <]' | sort -u >"$tmp/base.txt"
python3 - "$tmp/base.txt" "$tmp/status" <<'EOF'
import re, sys
base = set(open(sys.argv[1]).read().split())
kept = [p for p in open('/var/lib/dpkg/status').read().split('\n\n')
        if (m := re.search(r'^Package: (\S+)$', p, re.M)) and m.group(1) in base]
open(sys.argv[2], 'w').write('\n\n'.join(kept) + '\n\n')
EOF

data="$(ls "$build"/ninelines-data_*_all.deb 2>/dev/null | head -1 || true)"
printf '%-18s %9s %14s\n' package "pulls in" "installed MiB"
for deb in "$build"/*.deb; do
  debs=("$deb")
  [ -n "$data" ] && [ "$deb" != "$data" ] && debs+=("$data")
  ours=" "
  for d in "${debs[@]}"; do ours+="$(dpkg-deb -f "$d" Package) "; done
  out="$(apt-get -s -o Dir::State::status="$tmp/status" -o APT::Install-Recommends=false install "${debs[@]}" 2>&1)" ||
    { echo "$out" >&2; exit 1; }
  n=0
  kb=0
  for p in $(sed -n 's/^Inst \([^ ]*\) .*/\1/p' <<<"$out"); do
    [[ "$ours" == *" $p "* ]] && continue
    n=$((n + 1))
    size="$(apt-cache show --no-all-versions "$p" 2>/dev/null | sed -n 's/^Installed-Size: //p' | head -1)"
    kb=$((kb + ${size:-0}))
  done
  printf '%-18s %9d %14d\n' "$(dpkg-deb -f "$deb" Package)" "$n" "$((kb / 1024))"
done
