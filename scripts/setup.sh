#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Idempotent: apt runs only when something is missing.
set -euo pipefail
PKGS=(
  g++ cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-multimedia-dev qt6-webengine-dev qt6-svg-dev qt6-translations-l10n
  libqt6opengl6-dev libjpeg62-turbo-dev libasound2-dev libhidapi-dev
  libusb-1.0-0-dev libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool openbox imagemagick libgl1-mesa-dri fonts-dejavu-core gdb
  socat iproute2 python3 python3-pymodbus python3-serial-asyncio python3-pyftpdlib poppler-utils
  chromium python3-aiosmtpd openssl
  dbus-daemon dbus-bin libglib2.0-bin python3-dbus
  snmpd snmp
  locales
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
SUDO=
[[ $(id -u) -ne 0 ]] && SUDO=sudo
if ((${#missing[@]} > 0)); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The suite runs again under both comma locales.
for loc in de_DE fr_FR; do
  locale -a 2>/dev/null | grep -qix "${loc}.utf8" || $SUDO localedef -i "$loc" -f UTF-8 "${loc}.UTF-8"
done
