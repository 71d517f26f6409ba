/*
 * Both starters here ignore their arguments and return no end, so a caller simply carries on.
 */
#include "background/profile_trace.h"

namespace orvex {

MaybeEnd start_profile_worker(ControllerRecord&, const RunSettings&) { return std::nullopt; }
MaybeEnd start_trace_worker(ControllerRecord&, const RunSettings&) { return std::nullopt; }

}  // namespace orvex
