#!/usr/bin/env bash
# Writes the small seed corpus of every fuzz target below the given folder (one folder each).
set -euo pipefail
out=${1:?usage: make_seeds.sh FOLDER}
mkdir -p "$out"/{csv_fuzz,prx_fuzz,ini_fuzz,frame_fuzz,mediasource_fuzz,decoding_fuzz,tags_fuzz}

# CSV: lines as the viewer saves them, and the lenient forms it reads.
printf '"10:00:02","he said ""hi"""\r\n"10:00:01","a,b"\r\n' >"$out/csv_fuzz/saved"
printf 'a,,b\r\na,b,\r\n"a"x,b\r\n"abc\r\n\r\nlast' >"$out/csv_fuzz/lenient"
printf '"10:00:00","ファイル a.wav を変換できません"\r\n' >"$out/csv_fuzz/multibyte"

# PRX: UTF-16 text with a byte order mark, as profile editors save it.
prx() { printf '\xff\xfe'; printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; }
audio='<streamconfig majortype="{73647561-0000-0010-8000-00AA00389B71}" streamnumber="1" bitrate="64000" vbrenabled="1" vbrquality="90"><wmmediatype subtype="{00000161-0000-0010-8000-00AA00389B71}" bfixedsizesamples="1"><waveformatex wFormatTag="353" nChannels="2" nSamplesPerSec="44100" nAvgBytesPerSec="16000" nBlockAlign="5945" wBitsPerSample="16" codecdata="008800000F0036B30000"/></wmmediatype></streamconfig>'
video='<streamconfig majortype="{73646976-0000-0010-8000-00AA00389B71}" streamnumber="2"><wmmediatype subtype="{33564D57-0000-0010-8000-00AA00389B71}"><videoinfoheader dwbitrate="250000"><bitmapinfoheader biwidth="320" biheight="240"/></videoinfoheader></wmmediatype></streamconfig>'
prx "<?xml version=\"1.0\"?><profile version=\"589824\" storageformat=\"1\" name=\"Mine\">$audio</profile>" >"$out/prx_fuzz/audio"
prx "<profile version=\"0x90000\" name=\"AV\">$audio$video</profile>" >"$out/prx_fuzz/audiovideo"

# Settings: a private-profile file and a registry file.
printf '\xef\xbb\xbf; settings\r\n[SAVE]\r\nRegPos=Other\r\n  Spaced  =  padded  \r\nQuoted="x"\r\n[save]\r\nRegPos=Second\r\n' >"$out/ini_fuzz/private"
printf 'Top=sz:own\n[DATA]\nEncType=dword:2\nwmaPRX=sz:C:%%5CMusic%%0A\nx=dword:4294967295\n[DATA\\Deeper]\nA=B\n' >"$out/ini_fuzz/registry"

# Window directory: frames as a sender writes them (length, message 0x4A, wParam, dwData,
# cbData, data), two in a row, and one cut short.
frame() {  # payload bytes as printf escapes, cbData
  local n=$2 len=$((24 + $2))
  printf "\\x$(printf %02x $((len & 255)))\\x$(printf %02x $((len >> 8 & 255)))\\x00\\x00"
  printf '\x4a\x00\x00\x00'; printf '\x00%.0s' {1..16}
  printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8 & 255)))\\x00\\x00"
  printf "$1"
}
frame 'line\x00' 5 >"$out/frame_fuzz/one"
{ frame '\x00' 1; frame 'two\r\nlines\x00' 11; } >"$out/frame_fuzz/two"
frame 'cut' 10 >"$out/frame_fuzz/cut"

# Media: a tiny WAV of 16-bit stereo PCM, and short tones in other containers when ffmpeg is here.
{
  printf 'RIFF\x34\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x44\xac\x00\x00'
  printf '\x10\xb1\x02\x00\x04\x00\x10\x00data\x10\x00\x00\x00'
  printf '\x00\x10\x00\xf0%.0s' {1..4}
} >"$out/mediasource_fuzz/pcm.wav"
if command -v ffmpeg >/dev/null; then
  for f in mp3 flac ogg wma; do
    ffmpeg -v quiet -y -f lavfi -i "sine=frequency=440:duration=0.05" -ac 1 -ar 8000 \
      "$out/mediasource_fuzz/tone.$f" || true
  done
fi

# The decoding loop starts from the same media.
cp "$out"/mediasource_fuzz/* "$out/decoding_fuzz/"

# Tags: short tones carrying tags in each container, and texts with a cover cut from raw bytes.
if command -v ffmpeg >/dev/null; then
  for f in mp3 flac ogg wma wav m4a; do
    ffmpeg -v quiet -y -f lavfi -i "sine=frequency=440:duration=0.05" -ac 1 -ar 8000 \
      -metadata title="Café del Mar" -metadata artist="Björk" -metadata album="日本語" \
      -metadata track="3/12" -metadata date=1999 -metadata comment="a, b \"c\"" \
      "$out/tags_fuzz/tagged.$f" || true
  done
fi
printf 'Title\0Artist\0Album\0\0003/12\0001/2\0002001\0Pop\0comment\0\x89PNG\r\n\x1a\n' \
  >"$out/tags_fuzz/fields"
