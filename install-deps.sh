#!/usr/bin/env bash
# Installs the Debian packages Wavro needs. Idempotent: packages already present are skipped and
# apt-get update runs only when something must be installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-tools-dev
  qt6-translations-l10n  # Qt's own texts (file dialogs, message-box buttons) in Japanese
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libmp3lame-dev
  libtag1-dev  # tags and cover art of wavro-cli
  libebur128-dev  # loudness measurement (EBU R128, ReplayGain)
  libxml2-dev  # the WMA profiles (.prx) are XML
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg xvfb xauth fonts-noto-cjk
  xdg-utils  # xdg-open: the shell's "open" (help file, web page)
  time  # /usr/bin/time for bench/cli_compare.sh
  clang libclang-rt-14-dev  # the fuzz targets: clang with libFuzzer and its sanitizers
  help2man librsvg2-bin  # the manual page and the icons of the installation
  lintian desktop-file-utils appstream  # packaging/check-package.sh
  parallel rsync  # the several-machines recipes of the README, run by a test
  xdotool  # packaging/check-package.sh drives the installed window program
  clang-format  # tests/format-check.sh
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
