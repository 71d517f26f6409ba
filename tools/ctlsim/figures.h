// Deterministic figures for simulated answers: the same host and command
// give the same numbers on every call and every machine.
#pragma once

#include <string>

namespace ctlsim {

// FNV-1a of a text.
unsigned long hash_text(const std::string& text);

// A stream of pseudo-random figures seeded by a text.
class Figures {
 public:
  explicit Figures(const std::string& seed) : state_(hash_text(seed)) {}

  // A figure in [low, high].
  long between(long low, long high);

 private:
  unsigned long state_;
};

}  // namespace ctlsim
