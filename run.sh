#!/usr/bin/env bash
# Installs what is missing and builds Wavro, Jotter, wavro-cli, libgogo.so and libUipack.so into
# build/bin. With arguments, converts with wavro-cli (./run.sh -t mp3 song.flac); without, starts
# the converter's window, Wavro.
set -euo pipefail
cd "$(dirname "$0")"
./install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWAVRO_BUILD_TESTS=OFF \
  -DWAVRO_BUILD_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)"

if (($# > 0)); then
  exec build/bin/wavro-cli "$@"
fi
exec build/bin/Wavro
