#!/usr/bin/env bash
# Builds the Debian packages ninelines, ninelines-server and ninelines-tools and checks them
# (lintian, the desktop entry, the systemd unit):
#
#   scripts/package.sh [BUILD_DIR]       (default build/package; the .deb files land in it)
#
# The build is configured for /usr with Debian's own compiler and linker flags (hardening
# included), as a Debian package build would be.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/package}"
"$root/scripts/setup.sh"
jobs="${NINELINES_JOBS:-$(nproc 2>/dev/null || echo 2)}"

export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
cppflags="$(dpkg-buildflags --get CPPFLAGS)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DNINELINES_BENCH=OFF \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j "$jobs"
"$root/tests/packaging/package-test.sh" "$build" "$build"
