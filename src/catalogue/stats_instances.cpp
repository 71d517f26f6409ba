#include "catalogue/stats_instances.h"

namespace orvex {

void note_stats_command(const std::string&) {}

MaybeEnd run_main_stats_instance(ControllerRecord&, int) { return std::nullopt; }

}  // namespace orvex
