#!/usr/bin/env bash
# Builds the Debian package in build-pkg/, checks it (lintian, the desktop entries, the AppStream
# metadata), installs it with apt-get as a user would and runs the installed programs. Needs root
# for the installation (CI runs as root); the package is removed again at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${WAVRO_PKG_BUILD:-build-pkg}

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWAVRO_BUILD_TESTS=OFF \
  -DWAVRO_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
rm -f "$BUILD"/wavro_*.deb
(cd "$BUILD" && cpack -G DEB >/dev/null)
deb=$(ls "$BUILD"/wavro_*.deb)
echo "== $deb"
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Depends):'

if command -v lintian >/dev/null; then
  echo "== lintian"
  lintian --fail-on error,warning --allow-root "$deb"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
for f in "$work"/root/usr/share/applications/*.desktop; do
  echo "== desktop-file-validate $(basename "$f")"
  desktop-file-validate "$f"
done
for f in "$work"/root/usr/share/metainfo/*.xml; do
  [[ -e $f ]] || continue
  echo "== appstreamcli validate $(basename "$f")"
  appstreamcli validate --no-net --explain "$f"
done

if [[ $(id -u) -ne 0 ]]; then
  echo "Not root: the package was built and checked, not installed."
  exit 0
fi
echo "== apt-get install"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >/dev/null
trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq wavro >/dev/null; rm -rf "$work"' EXIT

export XDG_CONFIG_HOME=$work/config
ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=1" -ac 2 "$work/tone.wav"
wavro-cli --help >/dev/null
wavro-cli --version 2>/dev/null || true
wavro-cli -t mp3 "$work/tone.wav"
[[ $(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$work/tone.mp3") == mp3 ]]
echo "installed wavro-cli converted to MP3"

# The window programs start and show their windows under a virtual display.
if command -v xvfb-run >/dev/null; then
  for program in jotter wavro; do
    command -v "$program" >/dev/null || continue
    set +e
    xvfb-run -a timeout -s TERM 4 "$program" >/dev/null 2>&1
    rc=$?
    set -e
    # Still running after 4 s (ended by timeout) is a window that came up.
    [[ $rc -eq 124 || $rc -eq 143 ]] || { echo "$program ended at once ($rc)"; exit 1; }
    echo "installed $program ran under Xvfb"
  done
fi
echo "package checked"
