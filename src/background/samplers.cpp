#include "background/samplers.h"

namespace orvex {

MaybeEnd finish_controller_background(ControllerRecord&, const RunSettings&) {
  return std::nullopt;
}

}  // namespace orvex
