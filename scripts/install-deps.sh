#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Quick no-op when everything is present. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git lld
  # The test build's compiler and its sanitizer runtimes.
  clang libclang-rt-dev
  libjsoncpp-dev libudev-dev libsdl2-dev libx11-dev libxcb1-dev libxi-dev libcairo2-dev libpixman-1-dev
  libpango1.0-dev libfontconfig-dev libpugixml-dev libcurl4-openssl-dev libdbus-1-dev libssl-dev
  libasound2-dev libpipewire-0.3-dev libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-wqy-microhei fonts-tlwg-loma-ttf
  xvfb xauth openbox dbus-daemon libxtst-dev libxdamage-dev desktop-file-utils python3
  # The end-to-end test of the file chooser kept above the main window runs the desktop's real
  # zenity: what a chooser does with the window it is given (Debian's zenity leaves its file
  # chooser unattached) only the real one shows.
  zenity
  # The headset effects' tests: a private PipeWire server (pipewire-bin: the server and pw-dump)
  # and the pitch plugin of the voice changer.
  pipewire-bin rubberband-ladspa
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
