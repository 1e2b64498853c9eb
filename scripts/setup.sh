#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running ninelines need.
# As root it installs what is missing; otherwise it prints the apt-get line and stops.
set -euo pipefail

PACKAGES=(
  cmake g++ make ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libsdl2-image-dev
  libcurl4-openssl-dev libsqlite3-dev libzip-dev libturbojpeg0-dev libpng-dev
  nlohmann-json3-dev libcpp-httplib-dev libboost1.81-dev libpq-dev postgresql nginx-light openssl
  librsvg2-bin fonts-dejavu-core xvfb
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "setup: these packages are missing. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
