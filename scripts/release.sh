#!/usr/bin/env bash
# Builds the release, every file of it in dist/:
#   orvex-<version>-windows-x64.zip: the stripped orvex.exe and
#     orvex-view.exe (static), the operator's guide, the report format, the
#     licence notices of what is linked or inlined and SHA256SUMS;
#   orvex-<version>-linux-x86_64.tar.gz: the stripped orvex (static: it
#     needs nothing but the kernel) and orvex-view (linked against the
#     system's glibc, at most 2.34, and libcurl.so.4; its C++ runtime
#     inside), with the same documents, their licences and SHA256SUMS;
# the debug files in a -debug zip and tarball beside each, and SHA256SUMS
# over all four, so that a download can be checked before it is unpacked.
# Prints the tarball's path, then the zip's on the last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
version=$(cmake -DORVEX_SOURCE_DIR="$root" -P cmake/print_version.cmake)
name="orvex-$version-windows-x64"
linux="orvex-$version-linux-x86_64"
build=build/release
# ORVEX_JOBS caps ninja's jobs on a shared machine.
jobs=(${ORVEX_JOBS:+-j "$ORVEX_JOBS"})
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
ninja "${jobs[@]}" -C "$build" orvex orvex-view >/dev/null
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "release: $*" >&2; exit 1; }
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

# ---- Linux: each program in a tree of its own, for its own link.
static_tree=build/release-linux-static
dynamic_tree=build/release-linux
cmake -S . -B "$static_tree" -G Ninja -DORVEX_PARTS="" -DCMAKE_EXE_LINKER_FLAGS="-static" >/dev/null
# Linked afresh every time, so that its warnings are seen every time.
rm -f "$static_tree/orvex"
ninja "${jobs[@]}" -C "$static_tree" orvex > "$stage/orvex-link.log" 2>&1 ||
  { cat "$stage/orvex-link.log" >&2; fail "the static orvex did not build"; }
# A call that goes through glibc's NSS (getpwuid, getaddrinfo, ...) links
# statically with only a warning, and then needs the build host's own glibc
# at run time: that is no static program.
if grep -q 'statically linked applications requires at runtime' "$stage/orvex-link.log"; then
  grep 'statically linked applications' "$stage/orvex-link.log" >&2
  fail "orvex calls what a static glibc cannot hold"
fi
readelf -d "$static_tree/orvex" 2>/dev/null | grep -q NEEDED && fail "orvex is not static"
# orvex-view's pushes need the system's libcurl. Its C++ runtime goes
# inside (GCC 12's libstdc++ is newer than RHEL 9's); libgcc_s is the
# system's, and arc4random of the static libstdc++ is wrapped (see the file).
mkdir -p "$dynamic_tree"
g++ -O2 -Wall -Wextra -Werror -c tools/release/arc4random_wrap.cpp -o "$dynamic_tree/arc4random_wrap.o"
cmake -S . -B "$dynamic_tree" -G Ninja -DORVEX_PARTS=view \
  -DCMAKE_EXE_LINKER_FLAGS="-static-libstdc++ -Wl,--wrap=arc4random $root/$dynamic_tree/arc4random_wrap.o" >/dev/null
rm -f "$dynamic_tree/view/orvex-view"
ninja "${jobs[@]}" -C "$dynamic_tree" orvex-view >/dev/null
view="$dynamic_tree/view/orvex-view"
glibc_floor=2.34
glibc=$(objdump -T "$view" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/^GLIBC_//' | sort -uV | tail -n 1)
[ "$(printf '%s\n%s\n' "$glibc" "$glibc_floor" | sort -V | tail -n 1)" = "$glibc_floor" ] ||
  fail "orvex-view needs glibc $glibc, more than $glibc_floor: $(objdump -T "$view" | grep "GLIBC_$glibc" | awk '{ print $NF }' | tr '\n' ' ')"
needed=$(readelf -d "$view" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
[ "$needed" = "ld-linux-x86-64.so.2 libc.so.6 libcurl.so.4 libgcc_s.so.1 libm.so.6 " ] ||
  [ "$needed" = "ld-linux-x86-64.so.2 libc.so.6 libcurl.so.4 libm.so.6 " ] ||
  fail "orvex-view needs more than glibc, libgcc_s and libcurl: $needed"

mkdir -p "$stage/$linux/licenses" "$stage/$linux-debug"
cp "$static_tree/orvex" "$view" "$stage/$linux/"
cp docs/operator.md docs/report-format.md "$stage/$linux/"
gcc_major=$(g++ -dumpversion | cut -d. -f1)
cp /usr/share/doc/libjs-dygraphs/copyright "$stage/$linux/licenses/dygraphs.txt"
cp "/usr/share/doc/gcc-$gcc_major-base/copyright" "$stage/$linux/licenses/gcc-runtime.txt"
# orvex holds the GNU C library.
cp /usr/share/doc/libc6/copyright "$stage/$linux/licenses/glibc.txt"
(cd "$stage/$linux" && for program in orvex orvex-view; do
  objcopy --only-keep-debug "$program" "../$linux-debug/$program.debug"
  strip --strip-debug --strip-unneeded "$program"
  objcopy --add-gnu-debuglink="../$linux-debug/$program.debug" "$program"
done)
(cd "$stage/$linux" && find . -type f ! -name SHA256SUMS | sort | sed 's|^\./||' |
  xargs sha256sum > SHA256SUMS)

rm -f "dist/$name.zip" "dist/$name-debug.zip" "dist/$linux.tar.gz" "dist/$linux-debug.tar.gz"
(cd "$stage" && zip -qr "$root/dist/$name.zip" "$name" && zip -qr "$root/dist/$name-debug.zip" "$name-debug")
tar_flags=(--sort=name --owner=0 --group=0 --numeric-owner -czf)
(cd "$stage" && tar "${tar_flags[@]}" "$root/dist/$linux.tar.gz" "$linux" &&
  tar "${tar_flags[@]}" "$root/dist/$linux-debug.tar.gz" "$linux-debug")
(cd dist && sha256sum "$name.zip" "$name-debug.zip" "$linux.tar.gz" "$linux-debug.tar.gz" > SHA256SUMS)
echo "dist/$linux.tar.gz"
echo "dist/$name.zip"
