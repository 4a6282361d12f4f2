#!/usr/bin/env bash
# The newer output types (FLAC, Opus, AAC, Ogg Vorbis, ALAC) against the ffmpeg program with the
# same encoder and settings, side by side, from a 24-bit 96 kHz 5.1 FLAC and from a 16-bit stereo
# MP3: median time and peak memory of each (alternating the two), memory at two lengths, the
# signal-to-distortion ratio of each decoded output against the source (ffmpeg's asdr filter),
# lossless outputs compared sample for sample, and the length players read.
# Not part of the tests. REPS (default 5) sets the runs per case; WAVRO_BENCH_DIR keeps the files.
set -euo pipefail
cd "$(dirname "$0")/.."
./install-deps.sh

BUILD=build-bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWAVRO_BUILD_TESTS=OFF \
  -DWAVRO_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "${WAVRO_JOBS:-$(nproc)}" --target wavro-cli >/dev/null
CLI=$PWD/$BUILD/bin/wavro-cli

REPS=${REPS:-5}
WORK=${WAVRO_BENCH_DIR:-$(mktemp -d)}
mkdir -p "$WORK/out"
export XDG_CONFIG_HOME=$WORK/config  # the stored settings stay out of it

ff() { ffmpeg -nostdin -loglevel error -y "$@"; }

# ---- inputs ------------------------------------------------------------------------------------
hires() {  # seconds output: tones and noise on each channel of a 5.1 set, 24 bits at 96 kHz
  ff -f lavfi -i "aevalsrc=0.4*sin(2*PI*440*t)+0.05*random(0)|0.3*sin(2*PI*554*t)+0.05*random(1)|\
0.3*sin(2*PI*330*t)+0.05*random(2)|0.3*sin(2*PI*55*t)|0.2*sin(2*PI*660*t)+0.05*random(3)|\
0.2*sin(2*PI*880*t)+0.05*random(4):c=5.1:s=96000:d=$1" -c:a flac -sample_fmt s32 "$2"
}
[[ -f $WORK/hi60.flac ]] || hires 60 "$WORK/hi60.flac"
[[ -f $WORK/hi240.flac ]] || hires 240 "$WORK/hi240.flac"
if [[ ! -f $WORK/cd.mp3 ]]; then
  ff -f lavfi -i "sine=frequency=440:duration=120:sample_rate=44100" \
     -f lavfi -i "anoisesrc=color=pink:duration=120:sample_rate=44100:amplitude=0.2" \
     -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo:sample_fmts=s16" \
     "$WORK/cd.flac"
  ff -i "$WORK/cd.flac" -c:a libmp3lame -b:a 192k "$WORK/cd.mp3"
fi

# ---- measuring -------------------------------------------------------------------------------
run() {  # NAME CMD...: one timed run, "seconds kilobytes" appended to $WORK/NAME.times
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$WORK/last.time" "$@" >/dev/null 2>"$WORK/last.err" || {
    echo "failed: $*" >&2
    cat "$WORK/last.err" >&2
    return 1
  }
  cat "$WORK/last.time" >>"$WORK/$name.times"
}
median() {  # FILE COLUMN
  sort -n -k"$2" "$1" | awk -v c="$2" '{v[NR]=$c} END {print v[int((NR+1)/2)]}'
}
# The source and an output decoded alike (to the output's rate and channels) and compared.
sdr() {  # SOURCE OUTPUT: the lowest channel's ratio in dB
  local rate channels
  rate=$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate -of csv=p=0 "$2")
  channels=$(ffprobe -v error -select_streams a:0 -show_entries stream=channels -of csv=p=0 "$2")
  ffmpeg -nostdin -v info -i "$1" -i "$2" -filter_complex \
    "[0:a]aresample=$rate,aformat=sample_fmts=flt:channel_layouts=$channels""c[a];\
[1:a]aformat=sample_fmts=flt:channel_layouts=$channels""c[b];[a][b]asdr" -f null - 2>&1 |
    awk '/SDR ch/ {v=$NF=="dB"?$(NF-1):$NF; if (min=="" || v+0<min+0) min=v} END {print min}'
}
same_samples() {  # A B: "same" when both decode to the same 32-bit samples
  [[ $(ffmpeg -nostdin -v error -i "$1" -f s32le - | md5sum) == \
     $(ffmpeg -nostdin -v error -i "$2" -f s32le - | md5sum) ]] && echo same || echo DIFFERENT
}
length() {  # FILE: the frames players get (ffmpeg's decoding) and the stream's own length
  local decoded declared
  decoded=$(ffmpeg -nostdin -v error -i "$1" -f s16le -ac 1 - | wc -c)
  declared=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration_ts -of csv=p=0 "$1")
  echo "$((decoded / 2)) decoded, $declared in the stream"
}

# type  ffmpeg's encoder and its options for the same settings  extension
cases=(
  "flac|-c:a flac -compression_level 5|flac"
  "opus|-c:a libopus -b:a 128k -vbr on|opus"
  "aac|-c:a aac -b:a 192k|m4a"
  "vorbis|-c:a libvorbis -q:a 5|ogg"
  "alac|-c:a alac|m4a"
)

printf '%-9s %-7s %9s %9s %7s %9s %9s %9s %9s\n' SOURCE TYPE "WAVRO s" "FFMPEG s" RATIO \
  "WAVRO MB" "FFMPEG MB" "SDR W" "SDR F"
for src in hi60.flac cd.mp3; do
  for c in "${cases[@]}"; do
    IFS='|' read -r type options ext <<<"$c"
    # From the MP3's floating point both lossless coders keep 24 bits, as wavro-cli does.
    if [[ $src == cd.mp3 && $type == flac ]]; then options+=" -sample_fmt s32"; fi
    if [[ $src == cd.mp3 && $type == alac ]]; then options+=" -sample_fmt s32p"; fi
    w=$WORK/out/w-$src-$type.$ext
    f=$WORK/out/f-$src-$type.$ext
    rm -f "$WORK"/{w,f}.times
    for _ in $(seq "$REPS"); do
      run w "$CLI" -t "$type" -o "$w" "$WORK/$src"
      # shellcheck disable=SC2086
      run f ffmpeg -nostdin -loglevel error -y -i "$WORK/$src" $options "$f"
    done
    tw=$(median "$WORK/w.times" 1)
    tf=$(median "$WORK/f.times" 1)
    # Lossless at the source's own depth gives the same samples; from the MP3's floating point
    # the 24 bits are dithered, so that is measured as the lossy types are.
    if [[ $src == hi60.flac && ($type == flac || $type == alac) ]]; then
      qw=$(same_samples "$WORK/$src" "$w")
      qf=$(same_samples "$WORK/$src" "$f")
    else
      qw=$(sdr "$WORK/$src" "$w")
      qf=$(sdr "$WORK/$src" "$f")
    fi
    printf '%-9s %-7s %9s %9s %7.3f %9.1f %9.1f %9s %9s\n' "$src" "$type" "$tw" "$tf" \
      "$(echo "$tw / $tf" | bc -l)" "$(echo "$(median "$WORK/w.times" 2) / 1024" | bc -l)" \
      "$(echo "$(median "$WORK/f.times" 2) / 1024" | bc -l)" "$qw" "$qf"
  done
done

echo
echo "Peak memory of wavro-cli at 60 s and 240 s of the 5.1 source (MB):"
for c in "${cases[@]}"; do
  IFS='|' read -r type _ ext <<<"$c"
  rm -f "$WORK"/m60.times "$WORK"/m240.times
  run m60 "$CLI" -t "$type" -o "$WORK/out/m60.$ext" "$WORK/hi60.flac"
  run m240 "$CLI" -t "$type" -o "$WORK/out/m240.$ext" "$WORK/hi240.flac"
  printf '  %-7s %7.1f %7.1f\n' "$type" "$(echo "$(median "$WORK/m60.times" 2) / 1024" | bc -l)" \
    "$(echo "$(median "$WORK/m240.times" 2) / 1024" | bc -l)"
done

echo
echo "Lengths (frames; the 5.1 source has $((60 * 96000)), the MP3 $(length "$WORK/cd.mp3")):"
for src in hi60.flac cd.mp3; do
  for c in "${cases[@]}"; do
    IFS='|' read -r type _ ext <<<"$c"
    printf '  %-9s %-7s %s\n' "$src" "$type" "$(length "$WORK/out/w-$src-$type.$ext")"
  done
done
