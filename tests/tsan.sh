#!/usr/bin/env bash
# Builds the decoding, media graph and conversion control tests with ThreadSanitizer into
# build-tsan/ and runs them: the parts of the program where several threads share samples,
# events and the graph's state. Pass ctest arguments after it, e.g. `tests/tsan.sh -R Stall`.
set -euo pipefail
cd "$(dirname "$0")/.."
./install-deps.sh

BUILD=${WAVRO_TSAN_BUILD:-build-tsan}
JOBS=${WAVRO_JOBS:-$(nproc)}
PROGRAMS=(converter_decoding_tests platform_dshow_tests converter_control_tests)

# Warnings are the main build's gate (test.sh); this one looks for races only, so a warning that
# only its optimisation brings up does not stop it.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DWAVRO_TSAN=ON -DWAVRO_WERROR=OFF -DWAVRO_BUILD_TESTS=ON -DWAVRO_BUILD_BENCH=OFF
# Only these programs and what they link or load.
cmake --build "$BUILD" -j "$JOBS" --target "${PROGRAMS[@]}"

export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/support/tsan.supp}
labels=$(IFS='|'; echo "^(${PROGRAMS[*]})\$")
run=()
# The sanitizer's memory layout does not fit address randomisation of more than 28 bits (newer
# kernels); such machines run the tests without it.
if [[ $(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 28) -gt 28 ]]; then
  run=(setarch "$(uname -m)" -R)
fi
"${run[@]}" ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" -L "$labels" "$@"
