#include "background/samplers.h"

namespace orvex {

void start_controller_samplers() {}
void wait_for_workers() {}
void finish_controller_background() {}

}  // namespace orvex
