#include "core/main_thread_gate.h"

#include <atomic>

namespace orvex {

namespace {
std::atomic<Gate> g_gate{nullptr};
}

void install_gate(Gate gate) { g_gate = gate; }

void pass_gate() {
  if (Gate gate = g_gate.load()) gate();
}

}  // namespace orvex
