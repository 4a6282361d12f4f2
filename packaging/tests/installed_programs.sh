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

# wavro-cli's completion: bash offers every option of --help and the values of an option;
# zsh's file at least parses.
completion=$stage/usr/share/bash-completion/completions/wavro-cli
[[ -f $completion ]] || fail "no bash completion"
[[ -f $stage/usr/share/zsh/vendor-completions/_wavro-cli ]] || fail "no zsh completion"
complete_words() {  # the words bash offers after the given ones
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _wavro_cli
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
offered=$(complete_words wavro-cli -)
for option in $("$bin/wavro-cli" --help | grep -oE '^ +(-[a-z0-9], )?--[a-z0-9-]+' | tr -d ','); do
  grep -qx -- "$option" <<<"$offered" || fail "the bash completion does not offer $option"
done
[[ $(complete_words wavro-cli -t m) == mp3 ]] || fail "the bash completion has no type mp3"
[[ $(complete_words wavro-cli --mp3-mode jo) == joint ]] || fail "no MP3 mode joint"
[[ $(complete_words wavro-cli --wma v7) == v7: ]] || fail "no WMA profile kind v7:"
[[ -z $(complete_words wavro-cli -j "") ]] || fail "files offered as a number of jobs"
if command -v zsh >/dev/null; then
  zsh -n "$stage/usr/share/zsh/vendor-completions/_wavro-cli" || fail "the zsh completion does not parse"
fi

# The manual page: a synopsis, and every exit status.
man=$(gzip -dc "$stage/usr/share/man/man1/wavro-cli.1.gz")
grep -q '^\.SH SYNOPSIS' <<<"$man" || fail "the manual page has no SYNOPSIS"
for status in 0 1 2 129 130 143; do
  grep -qx "\.B $status" <<<"$man" || fail "the manual page does not name exit status $status"
done
# The change log is at the version of the programs.
version=$("$bin/wavro-cli" --version | awk '{ print $2 }')
head -1 < <(gzip -dc "$stage/usr/share/doc/wavro/changelog.gz") | grep -qF "wavro ($version)" ||
  fail "the change log is not at version $version"
# Jotter reads its own log files only: it claims no file type.
! grep -q '^MimeType=' "$stage/usr/share/applications/io.wavro.Jotter.desktop" ||
  fail "Jotter's desktop entry claims a file type"

if command -v desktop-file-validate >/dev/null; then
  for f in "$stage"/usr/share/applications/*.desktop; do
    desktop-file-validate "$f" || fail "$f does not validate"
  done
fi
echo "installed programs run from $progdir"
