#include "catalogue/stats_instances.h"

namespace orvex {

void note_stats_command(const std::string&) {}

void run_main_stats_instance(int) {}

}  // namespace orvex
