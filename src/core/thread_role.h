// Which thread is the main thread. Once Ctrl-C is being handled the gate
// holds the main thread and the lanes, and lets the others go on. The mark
// is the thread's own, not the run's, so it stays thread-local; a reset of
// the process state clears the calling thread's.
#pragma once

namespace orvex {

// Remembers the calling thread as the main thread, or forgets that it was.
void mark_main_thread(bool main = true);
// The calling thread is the main thread.
bool on_main_thread();

}  // namespace orvex
