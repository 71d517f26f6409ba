// Which thread a thread works for. Once Ctrl-C is being handled the gate
// holds the main thread and the lanes; a helper that reads or writes for
// one of them takes over its role, so that its text goes where its owner's
// goes and it is held where its owner would be.
#pragma once

#include <functional>
#include <memory>

#include "platform/platform.h"

namespace orvex {

// Remembers the calling thread as the main thread, or forgets that it was.
void mark_main_thread(bool main = true);
// The main thread, or a helper working for it.
bool on_main_thread();

// Runs body on a thread of its own in the calling thread's role; null when
// the system refuses the thread.
std::unique_ptr<WorkerThread> start_helper(std::function<void()> body);
// Returns once the helper's body has returned.
void wait_for_helper(WorkerThread& helper);

}  // namespace orvex
