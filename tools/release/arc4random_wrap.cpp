// Linked into the Linux release's orvex-view only (scripts/release.sh, with
// -Wl,--wrap=arc4random): the static libstdc++ of GCC 12 refers to
// arc4random, which glibc has only since 2.36, and that one reference would
// keep the program off glibc 2.34 systems. getrandom is glibc 2.25.
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

extern "C" std::uint32_t __wrap_arc4random() {
  std::uint32_t value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  std::size_t got = 0;
  while (got < sizeof value) {
    const ssize_t read = getrandom(bytes + got, sizeof value - got, 0);
    if (read > 0) {
      got += static_cast<std::size_t>(read);
    } else if (errno != EINTR) {
      std::abort();  // as arc4random does: no random bytes is no answer
    }
  }
  return value;
}
