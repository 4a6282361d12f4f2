#!/usr/bin/env bash
# Installs what is missing, builds Wavro (and Jotter, wavro-cli, libgogo.so, libUipack.so) into
# build/bin and starts the converter. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")"
./install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWAVRO_BUILD_TESTS=OFF -DWAVRO_BUILD_BENCH=OFF
cmake --build build -j "$(nproc)"

if [[ ! -x build/bin/Wavro ]]; then
  echo "The converter program is not built yet; build/bin holds:"
  ls build/bin 2>/dev/null || true
  exit 1
fi
exec build/bin/Wavro "$@"
