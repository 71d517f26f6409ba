// Windows: text mode would end the input at a Ctrl-Z byte.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "binary_stdin.h"

namespace orvex_view {

void make_stdin_binary() { _setmode(_fileno(stdin), _O_BINARY); }

}  // namespace orvex_view
