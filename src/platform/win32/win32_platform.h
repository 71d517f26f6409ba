// The real platform: the Win32 calls behind each operation of the seam.
// Holds only Win32 code; the rules that use these calls live in the core.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace orvex {

class Win32Platform : public Platform {
 public:
  using Platform::start_child;
  using Platform::start_interpreter;
  // CreateProcessA of the whole line, standard input on NUL, only the three
  // standard handles inherited (a handle list, where the system takes one),
  // our environment and directory; the error is GetLastError's code.
  ChildStart start_child(const std::string& command_line, const ChildStreams& streams) override;
  unsigned long last_error() override;
  // COMSPEC /c line started as above with our output and error, waited for.
  int run_interpreter(const std::string& line) override;
  // The C library's stream; the error is the one its WriteFile left.
  unsigned long write_text(bool to_error, std::string_view text) override;
  // The stream's descriptor in binary mode for the write.
  unsigned long write_raw(bool to_error, const char* data, std::size_t size) override;
  // FormatMessageA from the system's table.
  std::string error_message(unsigned long code) override;

  // CreateThread of the body; the thread's exit code is the body's result.
  std::unique_ptr<WorkerThread> start_thread(std::function<unsigned long()> body) override;
  // One WaitForMultipleObjects for all of them; INFINITE waits without limit.
  WaitAllResult wait_all(const std::vector<WorkerThread*>& threads,
                         unsigned long timeout_ms) override;

  // Adds the handler to the system's list; it runs on the system's thread.
  bool install_console_handler(ConsoleHandler handler) override;
  unsigned long own_pid() override;
  // Processes we may open for query, memory read and termination, with the
  // base name of their first module; the others are left out.
  std::vector<ProcessEntry> list_processes() override;
  bool terminate_process(unsigned long pid, unsigned int exit_code) override;
  // A Toolhelp walk of the parent links, repeated while the tree grows;
  // every member ends with code 1.
  bool end_process_tree(unsigned long pid) override;
  // Flushes stdio and ends the whole process from any thread.
  [[noreturn]] void exit_process(int code) override;
  // We join a job object of our own that kills its members when its last
  // handle (ours) goes; children inherit the membership, orphans too.
  unsigned long contain_children() override;
  // The job's members but us; without the job, a Toolhelp walk from our
  // own children.
  std::size_t end_own_children() override;
  // OpenProcess refuses an id that names no process with
  // ERROR_INVALID_PARAMETER; one we may not open is alive.
  bool process_alive(unsigned long pid) override;
  // FindFirstFileA over the folder's directories.
  std::vector<std::string> folder_names(const std::string& folder) override;

  long long now_seconds() override;
  // GetTickCount64.
  long long monotonic_ms() override;
  void sleep_ms(unsigned long ms) override;
  std::optional<std::string> environment(const std::string& name) override;
  std::string computer_name() override;
  // GetTempPathA without its trailing backslash.
  std::string system_temp_path() override;
  // GetConsoleMode answers only for a console handle.
  bool stderr_is_console() override;
  // GetFileSizeEx of a disk file's handle.
  std::optional<long long> report_size() override;

  // PDH; paths are English (PdhAddEnglishCounterA), whatever the language.
  std::unique_ptr<CounterQuery> open_counter_query(long* status) override;
  long expand_counter_path(const std::string& wildcard, char* buffer,
                           std::size_t* length) override;
  // -1 when the system does not say.
  int os_major_version() override;

  // CreateFileA with a protected DACL of one entry, for our own user's SID.
  bool write_private_file(const std::string& path, const std::string& content) override;
  bool file_has_no_writer(const std::string& path) override;
  std::optional<long long> free_space(const std::string& folder) override;
};

// Ends the trees of the processes whose parent link names us and that were
// created after us; how many trees. For a run that is in no job of its own.
std::size_t end_children_by_parent_links();

}  // namespace orvex
