#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running ninelines need, and
# generates a locale whose decimal separator is a comma (the number texts are tested under it).
# As root it installs what is missing; otherwise it prints the commands to run and stops.
set -euo pipefail

PACKAGES=(
  cmake g++ make ninja-build pkg-config git
  clang-format locales
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libvorbis-dev libmpg123-dev
  libcurl4-openssl-dev libsqlite3-dev libzip-dev libturbojpeg0-dev libpng-dev
  nlohmann-json3-dev libcpp-httplib-dev libboost1.81-dev libpq-dev postgresql nginx-light openssl
  librsvg2-bin fonts-dejavu-core xvfb
  # Installing and packaging: manual pages, Debian packages and their checks.
  man-db dpkg-dev fakeroot file lintian desktop-file-utils systemd sqlite3 curl util-linux
  init-system-helpers
  # The server's metrics are scraped with a real parser of their format; wrk measures it beside nginx.
  python3-prometheus-client wrk
  # The PAR sheet's page is checked in a real browser, headless; so is the browser build, made
  # with emscripten from Debian's source packages (scripts/web.sh adds their deb-src entries).
  chromium emscripten libfast-float-dev tcl
  # A PAR sheet's chunks run as the ranks of an MPI job on a cluster's hosts.
  openmpi-bin libopenmpi-dev
)

# Any of these will do for the test; the set-up generates the first.
COMMA_LOCALE="de_DE.UTF-8"
COMMA_LOCALES='^(de_DE|fr_FR|ru_RU)\.utf-?8$'

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

need_locale=0
if ! locale -a 2>/dev/null | grep -qiE "$COMMA_LOCALES"; then
  need_locale=1
fi

if [ ${#missing[@]} -eq 0 ] && [ $need_locale -eq 0 ]; then
  exec "$(dirname "${BASH_SOURCE[0]}")/web.sh" --install-only
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: the machine is not ready. As root, run:" >&2
  if [ ${#missing[@]} -gt 0 ]; then
    echo "  sudo apt-get install -y ${missing[*]}" >&2
  fi
  if [ $need_locale -eq 1 ]; then
    echo "  echo '$COMMA_LOCALE UTF-8' | sudo tee -a /etc/locale.gen && sudo locale-gen" >&2
  fi
  exit 1
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Through /etc/locale.gen rather than localedef alone, so a later locale-gen keeps it.
if ! locale -a 2>/dev/null | grep -qiE "$COMMA_LOCALES"; then
  echo "setup: generating the locale $COMMA_LOCALE"
  entry="$COMMA_LOCALE UTF-8"
  if grep -qE "^[[:space:]]*#[[:space:]]*$entry[[:space:]]*$" /etc/locale.gen 2>/dev/null; then
    sed -i -E "s/^[[:space:]]*#[[:space:]]*($entry)[[:space:]]*$/\1/" /etc/locale.gen
  elif ! grep -qE "^$entry[[:space:]]*$" /etc/locale.gen 2>/dev/null; then
    echo "$entry" >>/etc/locale.gen
  fi
  locale-gen
fi

# The browser build's source lists and anything else it needs.
"$(dirname "${BASH_SOURCE[0]}")/web.sh" --install-only
