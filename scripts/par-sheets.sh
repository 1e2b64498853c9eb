#!/usr/bin/env bash
# Regenerates the PAR sheets of the sample games and the summary table in README.md: builds the
# simulator and the content, plays each game's sheet into content/par/<game>/ (par.json and
# par.html), then puts the sheets' summary between the README's par-summary markers.
#
#   par-sheets.sh [--bin BUILD_DIR] [--jobs N] [--ci PERCENT] [--spins N] [--sessions N] [--seed S]
#
# Defaults: build/normal, every core, --ci 0.5 for the coin buyer's and the later tables,
# 2,000,000 spins of new players, 1,000 sessions of 1,000 spins, seed 1. `--ci 0.1` is the
# sign-off setting; on a shared machine it takes hours for the tuned games.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/normal"
jobs="$(nproc 2>/dev/null || echo 2)"
ci=0.5
spins=2000000
sessions=1000
seed=1

while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --ci) ci="$2"; shift 2 ;;
    --spins) spins="$2"; shift 2 ;;
    --sessions) sessions="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "par-sheets: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done

if [ ! -f "$bin/build.ninja" ] && [ ! -f "$bin/Makefile" ]; then
  cmake -S "$root" -B "$bin" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$bin" --target ninelines-sim content

sheets=()
for game in fruits gems space; do
  echo "par-sheets: $game" >&2
  out="$root/content/par/$game"
  "$bin/ninelines-sim" --par --bundle "$bin/content-out/Android/$game" --out "$out" --jobs "$jobs" \
    --ci "$ci" --spins "$spins" --sessions "$sessions" --seed "$seed"
  sheets+=("$out/par.json")
done

table="$(mktemp)"
trap 'rm -f "$table" "$table.readme"' EXIT
"$bin/ninelines-sim" --par-table "${sheets[@]}" >"$table"
awk -v table="$table" '
  /<!-- par-summary:begin -->/ { print; while ((getline line < table) > 0) print line; skip = 1; next }
  /<!-- par-summary:end -->/ { skip = 0 }
  !skip { print }
' "$root/README.md" >"$table.readme"
if ! grep -q '<!-- par-summary:begin -->' "$table.readme"; then
  echo "par-sheets: README.md has no par-summary markers" >&2
  exit 1
fi
mv "$table.readme" "$root/README.md"
echo "par-sheets: README.md and content/par/ are up to date" >&2
