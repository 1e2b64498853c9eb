#!/usr/bin/env bash
# Builds the Debian packages of a build with CPack and checks them: lintian finds no errors
# (its warnings are printed), each package holds its own part of the layout and nothing of
# the others', the dependencies were computed from the shared libraries, the server's
# environment file is a conffile, and the packaged desktop entry and unit pass their
# validators (with the unit's hardening scored by systemd-analyze security).
#
#   package-test.sh BUILD_DIR [OUT_DIR]     (OUT_DIR keeps the packages; default: a temporary folder)
set -euo pipefail
build="$(cd "$1" && pwd)"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/ninelines-package.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
out="${2:-$tmp/out}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
fail() {
  echo "package-test: $*" >&2
  exit 1
}

# CPack's staging goes to the temporary folder, so a test run leaves the build tree as it was.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/cpack" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
mv "$tmp"/cpack/*.deb "$out"/
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
arch="$(dpkg --print-architecture)"
deb() { echo "$out/${1}_${version}_${arch}.deb"; }
for p in ninelines ninelines-server ninelines-tools; do
  [ -f "$(deb "$p")" ] || fail "$(basename "$(deb "$p")") was not built"
done

# Lintian: errors fail; warnings and the rest are shown.
if ! lintian --fail-on error --display-level ">=warning" "$out"/*.deb >"$tmp/lintian.txt" 2>&1; then
  cat "$tmp/lintian.txt" >&2
  fail "lintian found errors"
fi
grep -v "running with root privileges" "$tmp/lintian.txt" || true

# Each package's files: what it must hold, and what belongs to another package.
# (Listed once into files: grep -q on a pipe would end the writer early, and pipefail with it.)
for p in ninelines ninelines-server ninelines-tools; do
  dpkg-deb --contents "$(deb "$p")" | awk '{print $6}' | sed 's|^\./|/|' >"$tmp/contents-$p.txt"
done
expect() {
  local package="$1" path="$2"
  grep -qx -- "$path" "$tmp/contents-$package.txt" || fail "$package lacks $path"
}
refuse() {
  local package="$1" pattern="$2" found
  found="$(grep -- "$pattern" "$tmp/contents-$package.txt" || true)"
  [ -z "$found" ] || fail "$package holds ${found%%$'\n'*}"
}
for path in /usr/bin/ninelines /usr/share/ninelines/content/version.txt /usr/share/ninelines/content/data4.txt \
            /usr/share/ninelines/content/Android/ui /usr/share/ninelines/content/Android/fruits \
            /usr/share/ninelines/resources/avatars/ /usr/share/applications/ninelines.desktop \
            /usr/share/icons/hicolor/scalable/apps/ninelines.svg /usr/share/icons/hicolor/16x16/apps/ninelines.png \
            /usr/share/icons/hicolor/256x256/apps/ninelines.png /usr/share/man/man1/ninelines.1.gz \
            /usr/share/doc/ninelines/copyright /usr/share/doc/ninelines/copyright.DejaVu \
            /usr/share/doc/ninelines/changelog.gz; do
  expect ninelines "$path"
done
for path in /usr/bin/ninelines-server /usr/lib/systemd/system/ninelines-server.service \
            /etc/default/ninelines-server /usr/share/man/man1/ninelines-server.1.gz \
            /usr/share/doc/ninelines-server/examples/nginx.conf /usr/share/doc/ninelines-server/copyright; do
  expect ninelines-server "$path"
done
for path in /usr/bin/ninelines-pack /usr/bin/ninelines-sim /usr/share/man/man1/ninelines-pack.1.gz \
            /usr/share/man/man1/ninelines-sim.1.gz /usr/share/doc/ninelines-tools/copyright; do
  expect ninelines-tools "$path"
done
refuse ninelines "ninelines-server\|ninelines-pack\|ninelines-sim\|systemd"
refuse ninelines-server "/usr/bin/ninelines$\|/usr/share/ninelines/\|ninelines-pack\|ninelines-sim"
refuse ninelines-tools "/usr/bin/ninelines$\|/usr/share/ninelines/\|ninelines-server"
# The build tree's paths and the content tools' scratch files stay out of every package.
for p in ninelines ninelines-server ninelines-tools; do
  refuse "$p" "content-work\|\.tmp$\|\.partial$\|^/usr/local"
done

# Dependencies, from dpkg-shlibdeps: the game on SDL, the server not.
for p in ninelines ninelines-server ninelines-tools; do
  depends="$(dpkg-deb -f "$(deb "$p")" Depends)"
  [[ "$depends" == *"libc6 (>="* ]] || fail "$p has no computed dependencies: $depends"
  case "$p" in
    ninelines) [[ "$depends" == *libsdl2-2.0-0* ]] || fail "ninelines does not depend on SDL: $depends" ;;
    ninelines-server) [[ "$depends" != *libsdl2* ]] || fail "ninelines-server depends on SDL: $depends" ;;
  esac
done

# Maintainer files of the server: the environment file is a conffile.
dpkg-deb -e "$(deb ninelines-server)" "$tmp/control"
grep -qx /etc/default/ninelines-server "$tmp/control/conffiles" || fail "/etc/default/ninelines-server is not a conffile"
for script in postinst prerm postrm; do
  sh -n "$tmp/control/$script" || fail "$script is not a valid shell script"
done

# The packaged desktop entry and unit. The unit names /usr/bin/ninelines-server, which
# verify wants to find: it checks a copy that points into the unpacked package.
root="$tmp/root"
for p in ninelines ninelines-server; do
  dpkg-deb -x "$(deb "$p")" "$root"
done
desktop-file-validate "$root/usr/share/applications/ninelines.desktop" || fail "desktop-file-validate"
unit="$tmp/unit/ninelines-server.service"
mkdir -p "$tmp/unit"
sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$root/usr/lib/systemd/system/ninelines-server.service" >"$unit"
grep -q "^ExecStart=$root/usr/bin/ninelines-server " "$unit" || fail "the unit does not start /usr/bin/ninelines-server"
MANPATH="$root/usr/share/man" systemd-analyze verify "$unit" || fail "systemd-analyze verify"
# An exposure above 2.0 of 10 means the hardening has lost something.
systemd-analyze security --offline=yes --threshold=20 "$unit" >"$tmp/security.txt" 2>&1 ||
  { cat "$tmp/security.txt" >&2; fail "systemd-analyze security: the unit is exposed"; }
grep "Overall exposure" "$tmp/security.txt"
echo "package-test: $(cd "$out" && ls ./*.deb | tr '\n' ' ')"
