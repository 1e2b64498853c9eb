#!/usr/bin/env bash
# Builds the Debian packages of a build with CPack and checks them: lintian finds no errors,
# warnings or pedantic notes, each package holds its own part of the layout and nothing of the
# others', the dependencies were computed from the shared libraries (no SDL for the server and
# the pack tool) and name the data and font packages, the control files carry a maintainer and
# a home page, the server's environment file is a conffile, its maintainer scripts record the
# unit's links so that a purge removes a link `systemctl enable` made, and the packaged desktop
# entry and unit pass their validators (with the unit's hardening scored by systemd-analyze
# security).
#
#   package-test.sh BUILD_DIR [OUT_DIR]     (OUT_DIR keeps the packages; default: a temporary folder)
set -euo pipefail
build="$(cd "$1" && pwd)"
homepage="$(sed -n 's/^NINELINES_HOMEPAGE:STRING=//p' "$build/CMakeCache.txt")"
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
packages=(ninelines ninelines-data ninelines-server ninelines-tools ninelines-sim)
deb() {
  if [ "$1" = ninelines-data ]; then
    echo "$out/${1}_${version}_all.deb"
  else
    echo "$out/${1}_${version}_${arch}.deb"
  fi
}
for p in "${packages[@]}"; do
  [ -f "$(deb "$p")" ] || fail "$(basename "$(deb "$p")") was not built"
done

# Lintian: errors, warnings and pedantic notes fail; the informational tags are shown.
if ! lintian --pedantic --fail-on error,warning,pedantic --display-info "$out"/*.deb >"$tmp/lintian.txt" 2>&1; then
  cat "$tmp/lintian.txt" >&2
  fail "lintian found errors, warnings or pedantic notes"
fi
grep -v "running with root privileges" "$tmp/lintian.txt" || true

# Each package's files: what it must hold, and what belongs to another package.
# (Listed once into files: grep -q on a pipe would end the writer early, and pipefail with it.)
for p in "${packages[@]}"; do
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
for path in /usr/bin/ninelines /usr/share/applications/ninelines.desktop \
            /usr/share/icons/hicolor/scalable/apps/ninelines.svg /usr/share/icons/hicolor/16x16/apps/ninelines.png \
            /usr/share/icons/hicolor/256x256/apps/ninelines.png /usr/share/man/man1/ninelines.1.gz \
            /usr/share/doc/ninelines/copyright /usr/share/doc/ninelines/changelog.gz; do
  expect ninelines "$path"
done
for path in /usr/share/ninelines/content/version.txt /usr/share/ninelines/content/data4.txt \
            /usr/share/ninelines/content/Android/ui /usr/share/ninelines/content/Android/fruits \
            /usr/share/ninelines/resources/avatars/ /usr/share/doc/ninelines-data/copyright; do
  expect ninelines-data "$path"
done
for path in /usr/bin/ninelines-server /usr/lib/systemd/system/ninelines-server.service \
            /etc/default/ninelines-server /usr/share/man/man1/ninelines-server.1.gz \
            /usr/share/doc/ninelines-server/examples/nginx.conf /usr/share/doc/ninelines-server/copyright; do
  expect ninelines-server "$path"
done
for path in /usr/bin/ninelines-pack /usr/share/man/man1/ninelines-pack.1.gz /usr/share/doc/ninelines-tools/copyright; do
  expect ninelines-tools "$path"
done
for path in /usr/bin/ninelines-sim /usr/share/man/man1/ninelines-sim.1.gz /usr/share/doc/ninelines-sim/copyright; do
  expect ninelines-sim "$path"
done
refuse ninelines "ninelines-server\|ninelines-pack\|ninelines-sim\|systemd\|/usr/share/ninelines/"
refuse ninelines-data "/usr/bin/\|systemd\|/usr/share/man/"
refuse ninelines-server "/usr/bin/ninelines$\|/usr/share/ninelines/\|ninelines-pack\|ninelines-sim"
refuse ninelines-tools "/usr/bin/ninelines$\|/usr/share/ninelines/\|ninelines-server\|ninelines-sim"
refuse ninelines-sim "/usr/bin/ninelines$\|/usr/share/ninelines/\|ninelines-server\|ninelines-pack"
# The build tree's paths and the content tools' scratch files stay out of every package.
for p in "${packages[@]}"; do
  refuse "$p" "content-work\|\.tmp$\|\.partial$\|^/usr/local"
done
# The licence: MIT for the code, and the fonts' own beside it where the interface bundle is.
for p in "${packages[@]}"; do
  dpkg-deb --fsys-tarfile "$(deb "$p")" | tar -xO "./usr/share/doc/$p/copyright" >"$tmp/copyright-$p"
  grep -q "^License: Expat$" "$tmp/copyright-$p" || fail "$p's copyright does not state the MIT (Expat) licence"
done
grep -q "^License: bitstream-vera$" "$tmp/copyright-ninelines-data" || fail "ninelines-data does not state the fonts' licence"

# Dependencies, from dpkg-shlibdeps and the control settings: the game on SDL, the data and the
# fonts of its loading screen; the server on the data its default configuration serves, and no
# SDL; the pack tool on no SDL; the simulator on SDL_mixer (it times the bundles' sounds).
for p in "${packages[@]}"; do
  depends="$(dpkg-deb -f "$(deb "$p")" Depends)"
  echo "package-test: $p depends on: ${depends:-nothing}"
  [ "$p" = ninelines-data ] || [[ "$depends" == *"libc6 (>="* ]] || fail "$p has no computed dependencies: $depends"
  case "$p" in
    ninelines)
      [[ "$depends" == *libsdl2-2.0-0* ]] || fail "ninelines does not depend on SDL: $depends"
      [[ "$depends" == *"ninelines-data (= $version)"* ]] || fail "ninelines does not depend on its data: $depends"
      [[ "$depends" == *fonts-dejavu-core* ]] || fail "ninelines does not depend on its font: $depends" ;;
    ninelines-server)
      [[ "$depends" == *"ninelines-data (= $version)"* ]] || fail "ninelines-server does not depend on its content: $depends"
      [[ "$depends" != *libsdl* ]] || fail "ninelines-server depends on SDL: $depends" ;;
    ninelines-tools) [[ "$depends" != *libsdl* ]] || fail "ninelines-tools depends on SDL: $depends" ;;
    ninelines-sim) [[ "$depends" == *libsdl2-mixer* ]] || fail "ninelines-sim does not depend on SDL_mixer: $depends" ;;
  esac
  # The build names who made the package and, when it knows one, the project's home page.
  maintainer="$(dpkg-deb -f "$(deb "$p")" Maintainer)"
  [[ "$maintainer" =~ ^[^\<]+\ \<[^\>@]+@[^\>]+\>$ ]] || fail "$p has no Maintainer of the form NAME <ADDRESS>: $maintainer"
  [[ "$maintainer" != *example.org* ]] || fail "$p names a placeholder maintainer: $maintainer"
  [ "$(dpkg-deb -f "$(deb "$p")" Homepage)" = "$homepage" ] || fail "$p's Homepage is not the configured '$homepage'"
done

# Maintainer files of the server: the environment file is a conffile.
dpkg-deb -e "$(deb ninelines-server)" "$tmp/control"
grep -qx /etc/default/ninelines-server "$tmp/control/conffiles" || fail "/etc/default/ninelines-server is not a conffile"
for script in postinst prerm postrm; do
  sh -n "$tmp/control/$script" || fail "$script is not a valid shell script"
done

# The unit's links through a package's life, on the unpacked package as a root of its own
# (DPKG_ROOT, as dpkg would run the scripts there): installed, enabled by the operator,
# removed, purged; the purge leaves no link behind.
life="$tmp/life"
dpkg-deb -x "$(deb ninelines-server)" "$life"
wants="$life/etc/systemd/system/multi-user.target.wants/ninelines-server.service"
# What dpkg sets for a maintainer script.
maintscript() {
  DPKG_ROOT="$life" DPKG_MAINTSCRIPT_PACKAGE=ninelines-server DPKG_MAINTSCRIPT_NAME="$1" sh "$tmp/control/$@"
}
maintscript postinst configure "" || fail "postinst configure failed"
systemctl --root="$life" enable ninelines-server.service >/dev/null 2>&1 || fail "systemctl enable failed"
[ -L "$wants" ] || fail "systemctl enable made no link"
maintscript postrm remove || fail "postrm remove failed"
maintscript postrm purge || fail "postrm purge failed"
[ ! -e "$wants" ] && [ ! -L "$wants" ] || fail "a purge left the link $wants"
[ -z "$(find "$life/etc/systemd" \( -type l -o -name '*.service' \) 2>/dev/null)" ] ||
  fail "a purge left $(find "$life/etc/systemd" \( -type l -o -name '*.service' \))"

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
