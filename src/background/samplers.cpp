#include "background/samplers.h"

#include "background/controller_logs.h"
#include "background/profile_trace.h"

namespace orvex {

MaybeEnd finish_controller_background(const CommandSink& sink, ControllerRecord& controller,
                                      const RunSettings& run) {
  if (run.pretend || run.config_only) return std::nullopt;
  if (MaybeEnd end = collect_profiles(sink, controller, run)) return end;
  if (MaybeEnd end = collect_trace(sink, controller, run)) return end;
  return capture_controller_logs(sink, controller, run);
}

}  // namespace orvex
