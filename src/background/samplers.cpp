#include "background/samplers.h"

namespace orvex {

MaybeEnd start_controller_samplers(ControllerRecord&, const RunSettings&, const ServiceFlags&) {
  return std::nullopt;
}
MaybeEnd wait_for_workers(const RunSettings&) { return std::nullopt; }
MaybeEnd finish_controller_background(ControllerRecord&, const RunSettings&) {
  return std::nullopt;
}

}  // namespace orvex
