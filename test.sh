#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./install-deps.sh

BUILD=${WAVRO_TEST_BUILD:-build-test}
# Without optimisation and with line tables only: the sanitizers check the code as it is, their
# reports keep their lines, and the build takes a fraction of an optimised one.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" \
  -DWAVRO_SANITIZE=ON -DWAVRO_WERROR=ON -DWAVRO_BUILD_TESTS=ON -DWAVRO_BUILD_BENCH=OFF
cmake --build "$BUILD" -j "${WAVRO_JOBS:-$(nproc)}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/support/lsan.supp}
ctest --test-dir "$BUILD" --output-on-failure -j "${WAVRO_JOBS:-$(nproc)}" "$@"
