#!/usr/bin/env bash
# Builds the Windows tree (build/windows: orvex.exe, the simulator, Wine
# stand-ins, Win32 tests), the native tree (build/native: unit and
# end-to-end tests) and the sanitizer trees (build/asan: the native unit
# tests and corpus replays under AddressSanitizer and
# UndefinedBehaviorSanitizer; build/tsan: the native unit tests alone under
# ThreadSanitizer; no Wine in either).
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
# The unit tests run the core's real threads against each other; the viewer
# and the corpus replays have none, so they stay out of this tree.
cmake -S . -B build/tsan -G Ninja -DORVEX_PARTS="" \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" >/dev/null
ninja -C build/tsan
