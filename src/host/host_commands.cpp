#include "host/host_commands.h"

namespace orvex {

MaybeEnd run_host_prestats(const RunSettings&) { return std::nullopt; }
MaybeEnd run_host_poststats(const RunSettings&) { return std::nullopt; }
MaybeEnd start_host_background(const RunSettings&) { return std::nullopt; }

}  // namespace orvex
