/*
 * Holds a frozen lane first, then calls the installed gate, which may be swapped atomically from
 * another thread.
 */
#include "core/main_thread_gate.h"

#include <atomic>

#include "core/lane_output.h"

namespace orvex {

namespace {
std::atomic<Gate> g_gate{nullptr};
}

void install_gate(Gate gate) { g_gate = gate; }

void pass_gate() {
  if (LaneOutput* lane = current_lane(); lane != nullptr && lane->frozen()) hold_forever();
  if (Gate gate = g_gate.load()) gate();
}

}  // namespace orvex
