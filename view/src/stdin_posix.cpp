// POSIX: standard input is already a byte stream.
#include "binary_stdin.h"

namespace orvex_view {

void make_stdin_binary() {}

}  // namespace orvex_view
