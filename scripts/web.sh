#!/usr/bin/env bash
# Builds the browser version of ninelines into build/web/ as a static site (index.html, the
# .js and .wasm, the sample content), from Debian's own toolchain: emscripten, and the
# libraries built from Debian's source packages.
#
#   scripts/web.sh                 installs what is missing, builds, writes build/web/
#   scripts/web.sh --deps-only     only installs and builds the libraries
#   scripts/web.sh --serve [PORT]  then serves build/web/ on 127.0.0.1:PORT (default 8000)
#   scripts/web.sh --install-only  only installs what is missing (scripts/setup.sh runs it)
#   scripts/web.sh --tests         also runs the number texts' tests built for the browser, in node
#   --out DIR, --tree DIR          the site's folder (build/web) and the build tree (build/web-tree)
#
# The libraries are built once into the user's cache folder,
#   ${XDG_CACHE_HOME:-~/.cache}/ninelines/web-deps/<key>/
# keyed by the source packages' versions, emscripten's and this recipe's revision, so a fresh
# clone on the same machine reuses them. NINELINES_WEB_DEPS=DIR puts the cache elsewhere.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${NINELINES_JOBS:-$(nproc)}"
DEPS_ONLY=0
INSTALL_ONLY=0
TESTS=0
SERVE=""
OUT=""
TREE_ARG=""
while [ $# -gt 0 ]; do
  case "$1" in
    --deps-only) DEPS_ONLY=1 ;;
    --serve) SERVE="${2:-8000}"; if [ $# -gt 1 ]; then shift; fi ;;
    --out) OUT="$2"; shift ;;
    --tree) TREE_ARG="$2"; shift ;;
    --install-only) INSTALL_ONLY=1 ;;
    --tests) TESTS=1 ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

# Bump when the way the libraries are built changes, so old caches are not reused.
RECIPE=3
SOURCE_PACKAGES=(zlib libpng1.6 libjpeg-turbo freetype libsdl2 libsdl2-ttf libsdl2-mixer sqlite3 libzip)
TOOL_PACKAGES=(emscripten libfast-float-dev dpkg-dev tcl cmake make nodejs node-acorn)

# ---- what must be installed -------------------------------------------------------------------
SRC_LIST=/etc/apt/sources.list.d/ninelines-deb-src.sources
have_deb_src() {
  grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/
}
missing=()
for p in "${TOOL_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || ! have_deb_src; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "web: the machine is not ready. As root, run:" >&2
    have_deb_src || echo "  add deb-src entries beside the deb ones in /etc/apt/sources.list.d/ (see $0)" >&2
    [ ${#missing[@]} -gt 0 ] && echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! have_deb_src; then
    # The same archives as the binary entries, for source packages.
    echo "web: adding deb-src entries in $SRC_LIST"
    sed -E 's/^Types:[[:space:]]*deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      >"$SRC_LIST" 2>/dev/null || true
    if ! grep -q '^URIs:' "$SRC_LIST"; then
      # No deb822 list: derive from the one-line entries.
      rm -f "$SRC_LIST"
      grep -hE '^deb ' /etc/apt/sources.list 2>/dev/null | sed 's/^deb /deb-src /' \
        >/etc/apt/sources.list.d/ninelines-deb-src.list
    fi
  fi
  echo "web: installing ${missing[*]:-(nothing)} and reading the source lists"
  apt-get update -q
  if [ ${#missing[@]} -gt 0 ]; then apt-get install -y -q --no-install-recommends "${missing[@]}"; fi
fi

if [ $INSTALL_ONLY -eq 1 ]; then
  exit 0
fi

# ---- toolchain glue ------------------------------------------------------------------------------
# emscripten's tools need Debian's acorn; node 20 must not shadow emscripten's fetch polyfill; and
# emcmake's emulator line passes node an option it rejects, so the emulator is given here.
export NODE_PATH=/usr/share/nodejs
export NODE_OPTIONS="${NODE_OPTIONS:-}"
export EM_NODE_JS=/usr/bin/node
EMU="/usr/bin/node;--no-experimental-fetch"
CACHE_ROOT="${NINELINES_WEB_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/ninelines/web-deps}"

# ---- the key: which sources, which compiler, which recipe --------------------------------------
dsc_of() {  # the .dsc file name apt would fetch for a source package
  apt-get source --print-uris "$1" 2>/dev/null | grep -oE "'[^']+\.dsc'" | head -1 | tr -d "'" | sed 's|.*/||'
}
DSCS=()
for p in "${SOURCE_PACKAGES[@]}"; do
  d="$(dsc_of "$p")"
  [ -n "$d" ] || { echo "web: apt cannot find the source package $p (are the deb-src entries read? apt-get update)" >&2; exit 1; }
  DSCS+=("$d")
done
EMVER="$(emcc --version 2>/dev/null | head -1)"
KEY="$(printf '%s\n' "recipe $RECIPE" "$EMVER" "${DSCS[@]}" | sha256sum | cut -c1-16)"
DEPS="$CACHE_ROOT/$KEY"
PREFIX="$DEPS/prefix"

build_deps() {
  local work="$DEPS/work"
  rm -rf "$work" "$PREFIX"
  mkdir -p "$work/src" "$PREFIX"
  printf '%s\n' "${DSCS[@]}" >"$DEPS/sources.txt"
  echo "web: building the libraries into $DEPS (once; about five minutes)"
  local start=$SECONDS
  (cd "$work/src" && for p in "${SOURCE_PACKAGES[@]}"; do apt-get source -q "$p" >/dev/null 2>&1 ||
    { echo "web: apt-get source $p failed" >&2; exit 1; }; done)
  src() { find "$work/src" -maxdepth 1 -mindepth 1 -type d -name "$1*" | head -1; }
  local cm=(emcmake cmake -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX"
            -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX" -DBUILD_SHARED_LIBS=OFF
            -DCMAKE_POSITION_INDEPENDENT_CODE=OFF -DCMAKE_CROSSCOMPILING_EMULATOR="$EMU"
            -DCMAKE_C_FLAGS="-O2" -Wno-dev)
  step() {  # name, then the commands' output goes to a log that is shown on failure
    local name="$1"; shift
    echo "web:   $name"
    if ! ("$@") >"$work/$name.log" 2>&1; then
      tail -40 "$work/$name.log" >&2
      echo "web: building $name failed (log: $work/$name.log)" >&2
      exit 1
    fi
  }
  cmake_lib() {  # name, source dir, options...
    local name="$1" dir="$2"; shift 2
    step "$name" bash -c "$(printf '%q ' "${cm[@]}" -S "$dir" -B "$work/b-$name" "$@") &&
      cmake --build $(printf '%q' "$work/b-$name") -j$JOBS && cmake --install $(printf '%q' "$work/b-$name")"
  }
  # zlib: its own configure (the CMake build wants a file Debian's tarball leaves out).
  local z; z="$(src zlib)"
  step zlib bash -c "cd '$z' && CFLAGS=-O2 emconfigure ./configure --static --prefix='$PREFIX' && emmake make -j$JOBS libz.a && emmake make install"
  cmake_lib png "$(src libpng)" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
    -DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX/include"
  cmake_lib jpeg "$(src libjpeg-turbo)" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=ON -DWITH_JAVA=OFF
  cmake_lib freetype "$(src freetype)" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON \
    -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX/include"
  cmake_lib sdl2 "$(src libsdl2-[0-9])" -DSDL_THREADS=OFF -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  cmake_lib sdl2_ttf "$(src libsdl2-ttf)" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
    -DSDL2_DIR="$PREFIX/lib/cmake/SDL2" -DFREETYPE_LIBRARY="$PREFIX/lib/libfreetype.a" \
    -DFREETYPE_INCLUDE_DIRS="$PREFIX/include/freetype2"
  # Ogg through the mixer's own stb_vorbis, MP3 through its dr_mp3; nothing else.
  cmake_lib sdl2_mixer "$(src libsdl2-mixer)" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF \
    -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF \
    -DSDL2MIXER_WAVE=ON -DSDL2_DIR="$PREFIX/lib/cmake/SDL2"
  # SQLite: the amalgamation made natively from Debian's tree, then compiled with emcc.
  local s; s="$(src sqlite3)"
  step sqlite bash -c "mkdir -p '$work/b-sqlite' && cd '$work/b-sqlite' && '$s/configure' --disable-tcl >/dev/null &&
    make sqlite3.c sqlite3.h &&
    emcc -O2 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_THREADSAFE=0 -DSQLITE_ENABLE_FTS5=0 -c sqlite3.c -o sqlite3.o &&
    emar rcs '$PREFIX/lib/libsqlite3.a' sqlite3.o && cp sqlite3.h sqlite3ext.h '$PREFIX/include/'"
  cmake_lib libzip "$(src libzip)" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DBUILD_TOOLS=OFF \
    -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF -DZLIB_LIBRARY="$PREFIX/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$PREFIX/include"
  rm -rf "$work"
  echo "web: libraries built in $((SECONDS - start)) s"
  touch "$DEPS/complete"
}

if [ ! -f "$DEPS/complete" ]; then
  mkdir -p "$DEPS"
  exec 9>"$DEPS.lock"
  flock 9
  [ -f "$DEPS/complete" ] || build_deps
  flock -u 9
else
  echo "web: libraries from $DEPS"
fi
if [ $DEPS_ONLY -eq 1 ]; then exit 0; fi

# ---- the sample content, made by the desktop tools --------------------------------------------------
# The content bundles are packed by the desktop build's tools (NINELINES_WEB_HOST names the
# desktop tree; default build/normal, configured here when missing).
HOST="${NINELINES_WEB_HOST:-$ROOT/build/normal}"
if [ ! -f "$HOST/CMakeCache.txt" ]; then
  "$ROOT/scripts/setup.sh"
  cmake -S "$ROOT" -B "$HOST" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if [ ! -f "$HOST/content-out/version.txt" ] || [ "${NINELINES_WEB_SKIP_CONTENT:-0}" != 1 ]; then
  echo "web: the sample content in $HOST"
  cmake --build "$HOST" -j"$JOBS" --target content >/dev/null
fi

# ---- the game -----------------------------------------------------------------------------------
TREE="${TREE_ARG:-$ROOT/build/web-tree}"
SITE="${OUT:-$ROOT/build/web}"
emcmake cmake -S "$ROOT" -B "$TREE" -DCMAKE_BUILD_TYPE=Release -DNINELINES_WEB_DEPS="$PREFIX" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$EMU" -DNINELINES_BENCH=OFF -DNINELINES_WEB_SITE="$SITE" -DNINELINES_WEB_HOST_BUILD="$HOST" \
  ${NINELINES_WEB_CMAKE_ARGS:-} >/dev/null
cmake --build "$TREE" -j"$JOBS" --target web-site
echo "web: site in $SITE ($(du -sh "$SITE" | cut -f1))"
if [ $TESTS -eq 1 ]; then
  cmake --build "$TREE" -j"$JOBS" --target web_base_tests
  (cd "$TREE" && /usr/bin/node --no-experimental-fetch web_base_tests.js)
fi

if [ -n "$SERVE" ]; then
  echo "web: serving $SITE on http://127.0.0.1:$SERVE/"
  exec python3 -m http.server --bind 127.0.0.1 --directory "$SITE" "$SERVE"
fi
