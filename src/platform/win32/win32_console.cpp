// Console control events, handed to the core's handlers on the system's thread.
#include <windows.h>

#include <array>
#include <atomic>
#include <mutex>

#include "platform/win32/win32_platform.h"

namespace orvex {

namespace {

// The system calls plain functions without a context, so our handlers sit in
// a small table behind one registered dispatcher. The program installs one.
constexpr std::size_t kConsoleHandlers = 8;
std::array<std::atomic<ConsoleHandler>, kConsoleHandlers> g_handlers{};
std::atomic<std::size_t> g_handler_count{0};
std::mutex g_install_mutex;

// One row per event the system names; anything else is `other`.
struct ConsoleEventRow {
  DWORD code;          // the system's event code
  ConsoleEvent event;  // what the core sees
};
constexpr ConsoleEventRow kConsoleEvents[] = {
    {CTRL_C_EVENT, ConsoleEvent::ctrl_c},
    {CTRL_BREAK_EVENT, ConsoleEvent::ctrl_break},
    {CTRL_CLOSE_EVENT, ConsoleEvent::close},
    {CTRL_LOGOFF_EVENT, ConsoleEvent::logoff},
    {CTRL_SHUTDOWN_EVENT, ConsoleEvent::shutdown},
};

ConsoleEvent to_console_event(DWORD code) {
  for (const ConsoleEventRow& row : kConsoleEvents) {
    if (row.code == code) return row.event;
  }
  return ConsoleEvent::other;
}

// Newest first, as the system itself orders its list.
BOOL WINAPI dispatch_console_event(DWORD code) {
  const ConsoleEvent event = to_console_event(code);
  for (std::size_t i = g_handler_count.load(); i-- > 0;) {
    ConsoleHandler handler = g_handlers[i].load();
    if (handler != nullptr && handler(event)) return TRUE;
  }
  return FALSE;
}

}  // namespace

bool Win32Platform::install_console_handler(ConsoleHandler handler) {
  std::lock_guard<std::mutex> lock(g_install_mutex);
  const std::size_t count = g_handler_count.load();
  if (handler == nullptr || count == kConsoleHandlers) return false;
  if (count == 0 && !SetConsoleCtrlHandler(dispatch_console_event, TRUE)) return false;
  g_handlers[count].store(handler);
  g_handler_count.store(count + 1);
  return true;
}

}  // namespace orvex
