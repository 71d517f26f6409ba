#!/usr/bin/env bash
# Builds the Windows tree (build/windows: orvex.exe, the simulator, Wine
# stand-ins, Win32 tests), the native tree (build/native: unit and
# end-to-end tests) and the sanitizer tree (build/asan: the native unit
# tests and corpus replays under AddressSanitizer and
# UndefinedBehaviorSanitizer, no Wine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
ninja -C build/windows
cmake -S . -B build/native -G Ninja -DORVEX_WINDOWS_BUILD_DIR="$root/build/windows" >/dev/null
ninja -C build/native
# A fault stops the program at once: no undefined behaviour goes on quietly.
cmake -S . -B build/asan -G Ninja \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" >/dev/null
ninja -C build/asan
