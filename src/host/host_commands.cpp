#include "host/host_commands.h"

namespace orvex {

void run_host_prestats() {}
void run_host_poststats() {}
void start_host_background() {}

}  // namespace orvex
