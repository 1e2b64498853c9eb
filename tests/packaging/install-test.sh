#!/usr/bin/env bash
# Installs a build into a temporary prefix and runs what was installed, as a user would:
# the layout is there, the desktop entry and the unit pass their validators, the installed
# game plays a spin headless and writes a screenshot of the game screen, and the installed
# server, started with the unit's own command line and the installed environment file,
# serves the installed content and keeps its database in the state folder.
#
# The programs run with the source and build trees hidden (an empty folder mounted over them
# in a private mount namespace), so only the installed files can be found.
#
#   install-test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"

tmp="$(mktemp -d "${TMPDIR:-/tmp}/ninelines-install.XXXXXX")"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "install-test: $*" >&2
  exit 1
}
case "$tmp/" in
  "$source_dir"/* | "$build"/*) fail "the temporary folder $tmp lies inside the trees it must not see" ;;
esac

prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }

# The layout.
for f in bin/ninelines bin/ninelines-server bin/ninelines-pack bin/ninelines-sim \
         share/ninelines/content/version.txt share/ninelines/content/Android/ui \
         share/ninelines/resources/avatars \
         share/applications/ninelines.desktop share/icons/hicolor/scalable/apps/ninelines.svg \
         share/icons/hicolor/48x48/apps/ninelines.png share/icons/hicolor/256x256/apps/ninelines.png \
         share/man/man1/ninelines.1.gz share/man/man1/ninelines-server.1.gz \
         share/man/man1/ninelines-pack.1.gz share/man/man1/ninelines-sim.1.gz \
         share/doc/ninelines/copyright share/doc/ninelines-data/copyright \
         share/doc/ninelines-tools/copyright share/doc/ninelines-sim/copyright \
         share/doc/ninelines-server/examples/nginx.conf \
         lib/systemd/system/ninelines-server.service etc/default/ninelines-server; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
# The manual pages: every section, no warning from man, and the options each page describes
# are the options the program's --help lists (every mode of the simulator).
help_options() {
  local program="$1"
  shift
  for mode in "$@"; do
    # shellcheck disable=SC2086
    "$prefix/bin/$program" $mode --help | grep -o '^  --[a-z][a-z-]*' | sed 's/^ *//'
  done | sort -u
}
page_options() {
  MANWIDTH=200 man --warnings -l "$1" 2>"$tmp/man-warnings.txt" | col -b |
    sed -n '/^OPTIONS$/,/^[A-Z][A-Z ]*$/p' | grep -o '^       --[a-z][a-z-]*' | sed 's/^ *//' | sort -u
}
for page in ninelines ninelines-server ninelines-pack ninelines-sim; do
  file="$prefix/share/man/man1/$page.1.gz"
  text="$(zcat "$file")"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -qx "\.SH \"\?$section\"\?" <<<"$text" || fail "the manual page of $page has no $section"
  done
  modes=("")
  [ "$page" = ninelines-sim ] && modes=("" "--par" "--par-table")
  diff <(help_options "$page" "${modes[@]}") <(page_options "$file") >"$tmp/options.diff" ||
    { cat "$tmp/options.diff" >&2; fail "$page: --help (<) and the manual page (>) name different options"; }
  [ ! -s "$tmp/man-warnings.txt" ] || { cat "$tmp/man-warnings.txt" >&2; fail "man warns about the page of $page"; }
done
server_page="$(MANWIDTH=200 man -l "$prefix/share/man/man1/ninelines-server.1.gz" | col -b)"
for needle in ninelines-server.service /etc/default/ninelines-server /var/lib/ninelines PGPASSFILE; do
  grep -qF -- "$needle" <<<"$server_page" || fail "the server's manual page does not tell of $needle"
done
grep -q -- '--par' <<<"$(zcat "$prefix/share/man/man1/ninelines-sim.1.gz" | sed 's/\\-/-/g')" ||
  fail "the simulator's manual page lacks --par"

unit="$prefix/lib/systemd/system/ninelines-server.service"
envfile="$prefix/etc/default/ninelines-server"
grep -q "^EnvironmentFile=-$envfile\$" "$unit" || fail "the unit does not read $envfile"

desktop-file-validate "$prefix/share/applications/ninelines.desktop" || fail "desktop-file-validate"
# verify also checks that the program of ExecStart exists and is executable.
MANPATH="$prefix/share/man" systemd-analyze verify "$unit" || fail "systemd-analyze verify"

# Runs a command with the build and source trees out of reach (the build tree first: it may
# lie inside the source tree). Without user namespaces (some containers) it runs the command
# as it is and says so. It ends in exec, so call it in a subshell: the command keeps its PID.
hide_trees() {
  if unshare -rm true 2>/dev/null; then
    exec unshare -rm bash -c 'for d in "$1" "$2"; do mount -t tmpfs none "$d"; done; shift 2; exec "$@"' hide \
      "$build" "$source_dir" "$@"
  else
    echo "install-test: no user namespaces here; the trees stay visible" >&2
    exec "$@"
  fi
}

# The game: no options but headless, a spin and a screenshot; everything else it finds itself.
home="$tmp/home"
mkdir -p "$home"
shot="$tmp/shot.png"
(cd "$tmp" && hide_trees env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" "$prefix/bin/ninelines" --headless --run-for 8 --click Spin@4 \
    --screenshot "$shot") >"$tmp/game.out" 2>"$tmp/game.err" || { cat "$tmp/game.err" >&2; fail "the installed game failed"; }
grep -q 'scene "Game"' "$tmp/game.out" || { cat "$tmp/game.out" "$tmp/game.err" >&2; fail "the game did not reach its game screen"; }
kind="$(file -b "$shot")"
[[ "$kind" == "PNG image data, 1280 x 768"* ]] || fail "no 1280 x 768 screenshot: $kind"
# A screen of reels and panels compresses to hundreds of KiB; a flat or nearly empty frame to a few.
[ "$(stat -c %s "$shot")" -gt 100000 ] || fail "the screenshot is nearly empty ($(stat -c %s "$shot") bytes)"
spins="$(sqlite3 "$home/data/ninelines/prefs.sqlite3" "SELECT ival FROM prefs WHERE key = 'totalSpin'")"
[ "$spins" = 1 ] || fail "the game played $spins spins, not 1"
if grep -q "^resources:" "$tmp/game.err"; then
  cat "$tmp/game.err" >&2
  fail "the game could not read its installed resources"
fi

# The server, with the unit's command line: the defaults of its Environment= lines, then the
# installed environment file, a free port, and %S (the state root) in the temporary folder.
state="$tmp/state"
mkdir -p "$state/ninelines"
cmdline="$(sed -n 's/^ExecStart=//p' "$unit")"
cmdline="${cmdline//%S/$state}"
while IFS= read -r assignment; do
  export "${assignment?}"
done < <(sed -n 's/^Environment=//p' "$unit")
set -a
# shellcheck disable=SC1090
. "$envfile"
set +a
export NINELINES_LISTEN=127.0.0.1:0
eval "set -- $cmdline"
hide_trees "$@" >"$tmp/server.out" 2>"$tmp/server.err" &
server_pid=$!
url=""
for _ in $(seq 100); do
  url="$(sed -n 's/^ninelines-server listening on //p' "$tmp/server.out")"
  [ -n "$url" ] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$tmp/server.err" >&2; fail "the installed server did not start"; }
  sleep 0.1
done
[ -n "$url" ] || fail "the installed server did not say where it listens"
url="${url%/}"
content="$prefix/share/ninelines/content"
curl -fsS "$url/version.txt" | cmp -s - "$content/version.txt" || fail "version.txt differs from the installed one"
for bundle in "$content"/Android/*; do
  curl -fsS "$url/Android/$(basename "$bundle")" | cmp -s - "$bundle" || fail "bundle $(basename "$bundle") differs"
done
pool="$(curl -fsS -d "name=install-test&add=0&isJackpot=False" "$url/PHP/jackpot.php")"
[[ "$pool" =~ ^[0-9] ]] || fail "the jackpot exchange answered '$pool'"
[ -f "$state/ninelines/game.db" ] || fail "the database is not in the state folder"
kill "$server_pid"
wait "$server_pid" || true
server_pid=""
echo "install-test: installed to $prefix; the game played a spin, the server served the content"
