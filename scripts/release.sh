#!/usr/bin/env bash
# Builds the release: dist/orvex-<version>-windows-x64.zip with the stripped
# orvex.exe and orvex-view.exe, the operator's guide, the report format, the
# licence notices of what is linked or inlined and SHA256SUMS; the debug
# files go into dist/orvex-<version>-windows-x64-debug.zip beside it, and
# dist/SHA256SUMS covers both zips, so that a download can be checked before
# it is unpacked. Prints the zip's path on its last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
version=$(cmake -DORVEX_SOURCE_DIR="$root" -P cmake/print_version.cmake)
name="orvex-$version-windows-x64"
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
ninja -C "$build" orvex orvex-view >/dev/null
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name/licenses" "$stage/$name-debug" dist
cp "$build/orvex.exe" "$build/view/orvex-view.exe" "$stage/$name/"
cp docs/operator.md docs/report-format.md "$stage/$name/"
# orvex-view's pages inline the charting library; both programs link the
# toolchain's C++ and runtime libraries statically.
cp /usr/share/doc/libjs-dygraphs/copyright "$stage/$name/licenses/dygraphs.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/$name/licenses/gcc-runtime.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/$name/licenses/mingw-w64-runtime.txt"
(cd "$stage/$name" && find . -type f ! -name SHA256SUMS | sort | sed 's|^\./||' |
  xargs sha256sum > SHA256SUMS)
cp "$build/orvex.exe.debug" "$build/view/orvex-view.exe.debug" "$stage/$name-debug/"
rm -f "dist/$name.zip" "dist/$name-debug.zip"
(cd "$stage" && zip -qr "$root/dist/$name.zip" "$name" && zip -qr "$root/dist/$name-debug.zip" "$name-debug")
(cd dist && sha256sum "$name.zip" "$name-debug.zip" > SHA256SUMS)
echo "dist/$name.zip"
