#include <thread>

#include "orvex/process_state.h"
#include "platform/platform.h"
#include "app/interruption.h"

namespace orvex {

namespace {
std::thread::id g_main_thread;
}

void mark_main_thread() { g_main_thread = std::this_thread::get_id(); }

void hold_if_interrupted() {
  if (!process_state().handler_running.load()) return;
  if (std::this_thread::get_id() != g_main_thread) return;
  for (;;) platform().sleep_ms(1000);
}

}  // namespace orvex
