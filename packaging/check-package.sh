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

dpkg-deb --field "$deb" Depends | grep -q 'qt6-qpa-plugins' ||
  { echo "the package does not depend on qt6-qpa-plugins"; exit 1; }
if command -v lintian >/dev/null; then
  echo "== lintian"
  lintian --fail-on error,warning --allow-root "$deb"
  # Debian's hardening flags: not even an informational tag about them.
  hardening=$(lintian -I --pedantic --allow-root "$deb" | grep 'hardening-' || true)
  [[ -z $hardening ]] || { echo "$hardening"; exit 1; }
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
wavro-cli --version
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

# A batch with a failing file, driven as a user does: the batch dialog from the menu, Batch
# Start, OK in the MP3 settings. The failure's lines must reach a Jotter that the installed Wavro
# started from its own folder.
if command -v wavro >/dev/null && command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1280x900x24 >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=$display
  batch=$work/batch
  mkdir -p "$batch/music" "$XDG_CONFIG_HOME/TARN"
  # A window directory of its own, so the batch meets only the Jotter it starts itself.
  export XDG_RUNTIME_DIR=$batch/runtime
  mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
  ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=1" -ac 2 "$batch/music/good.wav"
  head -c 3000 /dev/urandom >"$batch/music/broken.wav"
  printf '[data]\nAudio=dword:2\nLASTDIR=sz:%s\n' "$batch/music" >"$XDG_CONFIG_HOME/TARN/Wavro.ini"
  WAVRO_JOTTER_DUMP=$batch/rows.csv wavro >/dev/null 2>&1 &
  wavro=$!
  window() {  # the id of the first window with this exact title, waiting for it
    for _ in $(seq 100); do
      id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1)
      [[ -n $id ]] && { echo "$id"; return 0; }
      sleep 0.1
    done
    echo "no window '$1'" >&2
    return 1
  }
  geometry() { xdotool getwindowgeometry --shell "$1"; }
  eval "$(geometry "$(window Wavro)")"
  xdotool mousemove $((X + 18)) $((Y + 11)) click 1  # "Bat" in the menu bar
  eval "$(geometry "$(window 'Bat Encode')")"
  # Batch Start: dialog units 173,75 59x22 of a 239x109 dialog.
  xdotool mousemove $((X + 202 * WIDTH / 239)) $((Y + 86 * HEIGHT / 109)) click 1
  xdotool windowfocus --sync "$(window 'MP3 / Layer-3 WAV Settings')" key Return
  for _ in $(seq 100); do [[ -s $batch/music/good.mp3 ]] && break; sleep 0.1; done
  jotter=
  for _ in $(seq 50); do
    for pid in $(pgrep -x Jotter); do
      [[ $(readlink -f "/proc/$pid/exe") == /usr/libexec/wavro/Jotter ]] && jotter=$pid
    done
    [[ -n $jotter ]] && break
    sleep 0.1
  done
  [[ -n $jotter ]] || { echo "the failing batch started no Jotter from the program folder"; exit 1; }
  kill -TERM "$jotter"
  for _ in $(seq 50); do [[ -s $batch/rows.csv ]] && break; sleep 0.1; done
  kill -TERM "$wavro" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  grep -q "Error No.0915" "$batch/rows.csv" || { echo "Jotter got no failure line"; exit 1; }
  grep -q "broken.wav" "$batch/rows.csv" || { echo "Jotter got no file name line"; exit 1; }
  [[ $(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$batch/music/good.mp3") == mp3 ]]
  echo "installed wavro's failing batch started Jotter, which listed the failure"
fi
echo "package checked"
