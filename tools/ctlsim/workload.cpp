#include "workload.h"

#include <cmath>
#include <cstdlib>

#include "command.h"

namespace ctlsim {

double load_factor(const Controller& controller) {
  std::string text;
  if (!controller.read("load", &text)) return 1;
  text = trim(text);
  if (text.empty()) return 1;
  char* end = nullptr;
  double factor = strtod(text.c_str(), &end);
  // A typo must not turn into a silent figure: all of the text or nothing.
  if (*end != '\0' || !std::isfinite(factor) || factor <= 0 || factor > kMaxLoadFactor) return 1;
  return factor;
}

}  // namespace ctlsim
