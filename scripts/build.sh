#!/usr/bin/env bash
# Configures and builds one configuration: build.sh DIR [cmake options...]
# NINELINES_JOBS sets the number of parallel jobs (default: every core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
jobs="${NINELINES_JOBS:-$(nproc 2>/dev/null || echo 2)}"
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
