#!/usr/bin/env bash
# Builds the Debian packages ninelines, ninelines-data, ninelines-server, ninelines-tools and
# ninelines-sim and checks them (lintian, the dependencies, the desktop entry, the systemd unit
# and its links through a purge):
#
#   scripts/package.sh [BUILD_DIR]       (default build/package; the .deb files land in it)
#
# The build is configured for /usr with Debian's own compiler and linker flags (hardening
# included), as a Debian package build would be, and builds no tests or benchmarks. The
# Maintainer field is -DNINELINES_PACKAGE_MAINTAINER="NAME <ADDRESS>" when given, else the
# builder as Debian's tools find one (DEBFULLNAME and DEBEMAIL, NAME and EMAIL, git's user.name
# and user.email, the login at the host); the Homepage is -DNINELINES_HOMEPAGE=URL, else the
# https address of the source tree's origin remote, else none (further cmake options follow
# the build folder).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/package}"
shift || true
"$root/scripts/setup.sh"
jobs="${NINELINES_JOBS:-$(nproc 2>/dev/null || echo 2)}"

export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
cppflags="$(dpkg-buildflags --get CPPFLAGS)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DNINELINES_BENCH=OFF -DNINELINES_TESTS=OFF "$@" \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j "$jobs"
"$root/tests/packaging/package-test.sh" "$build" "$build"
