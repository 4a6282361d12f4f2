#!/usr/bin/env bash
# Installs the build into a staging folder and runs the installed programs from there: the links
# in bin/ lead to the program folder, where the MP3 library and Setting.ini are found beside the
# program.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
bin=$stage/usr/bin
[[ -L $bin/wavro-cli ]] || fail "no wavro-cli link in bin/"
[[ -L $bin/jotter ]] || fail "no jotter link in bin/"
progdir=$(dirname "$(readlink -f "$bin/wavro-cli")")
[[ $progdir != "$bin" ]] || fail "wavro-cli is not a link into the program folder"
for f in wavro-cli Jotter libgogo.so Setting.ini; do
  [[ -e $progdir/$f ]] || fail "$f is not in the program folder $progdir"
done
if [[ -e $build/bin/Wavro ]]; then
  [[ -x $progdir/Wavro && -L $bin/wavro ]] || fail "Wavro is not installed with its link"
  if [[ -e $build/bin/libUipack.so ]]; then
    [[ -e $progdir/libUipack.so ]] || fail "libUipack.so is not beside Wavro"
  fi
  [[ -e $progdir/wavro.html ]] || fail "the help document is not beside Wavro"
  [[ -e $progdir/libWavroMedia.so ]] || fail "libWavroMedia.so is not beside Wavro"
fi

# Setting.ini beside the program names the settings folder: a stored output type of MP3 under
# that name must be what the installed wavro-cli converts to when no type is given.
sed -i 's/^RegPos=.*/RegPos=STAGED/' "$progdir/Setting.ini"
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/STAGED"
printf '[data]\nAudio=dword:2\n' >"$XDG_CONFIG_HOME/STAGED/Wavro.ini"
ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=1.5" -ac 2 -ar 44100 \
  "$work/tone.wav"
(cd "$work" && "$bin/wavro-cli" "$work/tone.wav") >/dev/null \
  || fail "the installed wavro-cli did not convert"
[[ -f $work/tone.mp3 ]] || fail "no MP3 from the stored type: Setting.ini or libgogo.so not found"
codec=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 \
  "$work/tone.mp3")
[[ $codec == mp3 ]] || fail "the output is '$codec', not MP3"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/tone.mp3")
awk -v d="$duration" 'BEGIN { exit !(d > 1.45 && d < 1.6) }' || fail "MP3 lasts $duration s"

if command -v desktop-file-validate >/dev/null; then
  for f in "$stage"/usr/share/applications/*.desktop; do
    desktop-file-validate "$f" || fail "$f does not validate"
  done
fi
echo "installed programs run from $progdir"
