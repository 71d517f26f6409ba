#include "core/thread_role.h"

namespace orvex {

namespace {
thread_local bool t_main = false;
}

void mark_main_thread(bool main) { t_main = main; }

bool on_main_thread() { return t_main; }

}  // namespace orvex
