#include "figures.h"

namespace ctlsim {

unsigned long hash_text(const std::string& text) {
  unsigned long hash = 2166136261ul;
  for (unsigned char c : text) hash = ((hash ^ c) * 16777619ul) & 0xfffffffful;
  return hash;
}

long Figures::between(long low, long high) {
  state_ = (state_ * 1103515245ul + 12345ul) & 0xfffffffful;
  if (high <= low) return low;
  // The high bits of the generator vary most.
  return low + static_cast<long>((state_ >> 8) % static_cast<unsigned long>(high - low + 1));
}

}  // namespace ctlsim
