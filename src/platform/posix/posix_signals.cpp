// SIGINT, SIGTERM and SIGHUP as console events, taken on a thread of their
// own, and the exit status that tells how we ended. Holds only POSIX code.
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_procfs.h"

namespace orvex {

namespace {

// One row per signal we take; the console event the core sees for it.
// SIGHUP is the terminal going, as a console's close is; SIGTERM is what a
// system going down or a service manager sends, a kill soon to follow: both
// hurry. SIGINT is the operator's Ctrl-C.
struct SignalRow {
  int signal;
  ConsoleEvent event;
};
constexpr SignalRow kSignals[] = {
    {SIGINT, ConsoleEvent::ctrl_c},
    {SIGHUP, ConsoleEvent::close},
    {SIGTERM, ConsoleEvent::shutdown},
};

sigset_t interruptions() {
  sigset_t set;
  sigemptyset(&set);
  for (const SignalRow& row : kSignals) sigaddset(&set, row.signal);
  return set;
}

ConsoleEvent to_console_event(int signal) {
  for (const SignalRow& row : kSignals) {
    if (row.signal == signal) return row.event;
  }
  return ConsoleEvent::other;
}

constexpr std::size_t kConsoleHandlers = 8;
std::array<std::atomic<ConsoleHandler>, kConsoleHandlers> g_handlers{};
std::atomic<std::size_t> g_handler_count{0};
std::mutex g_install_mutex;
// The signal that interrupted the run, for its exit status; SIGINT when
// the core ends interrupted without one.
std::atomic<int> g_interrupting_signal{SIGINT};

// Newest first, as on the console; a signal nobody takes ends us as the
// shell expects of a program it ended.
void dispatch(int signal) {
  const ConsoleEvent event = to_console_event(signal);
  for (std::size_t i = g_handler_count.load(); i-- > 0;) {
    ConsoleHandler handler = g_handlers[i].load();
    if (handler != nullptr && handler(event)) return;
  }
  std::fflush(nullptr);
  _exit(128 + signal);
}

// Each signal gets a thread, as each console event does: a second one must
// reach the handlers while the first is still at its clean-up.
[[noreturn]] void take_signals() {
  const sigset_t set = interruptions();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    g_interrupting_signal.store(signal);
    try {
      std::thread(dispatch, signal).detach();
    } catch (...) {
      dispatch(signal);
    }
  }
}

}  // namespace

namespace posix {

void block_interruptions() {
  const sigset_t set = interruptions();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace posix

PosixPlatform::PosixPlatform() {
  posix::block_interruptions();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // Ignored SIGCHLD is inherited across exec and makes the kernel reap our
  // children itself: their exit statuses would be lost.
  struct sigaction keep {};
  keep.sa_handler = SIG_DFL;
  sigemptyset(&keep.sa_mask);
  sigaction(SIGCHLD, &keep, nullptr);
}

bool PosixPlatform::install_console_handler(ConsoleHandler handler) {
  std::lock_guard<std::mutex> lock(g_install_mutex);
  const std::size_t count = g_handler_count.load();
  if (handler == nullptr || count == kConsoleHandlers) return false;
  g_handlers[count].store(handler);
  g_handler_count.store(count + 1);
  if (count == 0) {
    try {
      std::thread([] {
        posix::block_interruptions();
        take_signals();
      }).detach();
    } catch (...) {
      g_handler_count.store(0);
      return false;
    }
  }
  return true;
}

void PosixPlatform::exit_process(int code) {
  std::fflush(nullptr);
  if (code == kInterruptedStatus) code = 128 + g_interrupting_signal.load();
  // Not exit: this may run on a handler's thread while others still use the
  // process-wide state, and static destructors would run under their feet.
  _exit(code);
}

}  // namespace orvex
