// The real platform on Linux: the POSIX and Linux calls behind each
// operation of the seam. Holds only POSIX code; the rules that use these
// calls live in the core. Error codes here are errno values.
#pragma once

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/program_search.h"

namespace orvex {

class PosixPlatform : public Platform {
 public:
  // Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, so that every
  // thread started after it inherits the mask and only the signal thread
  // takes them; a write to a closed pipe fails with EPIPE instead of ending
  // us. Construct it first, before any thread starts.
  PosixPlatform();

  using Platform::start_child;
  using Platform::start_interpreter;
  // `/bin/sh -c 'exec LINE'`, so that the child's pid is the client's: a
  // process group of its own, an empty signal mask and default dispositions,
  // standard input on /dev/null, the named files appended to (made 0644),
  // "NUL" taken as /dev/null, and no descriptor but 0-2. Forked on one
  // long-lived thread of ours, since a parent-death signal fires when the
  // thread that forked ends. The error is the errno of the failed start.
  ChildStart start_child(const std::string& command_line, const ChildStreams& streams) override;
  // The errno of this thread's last failed call, a failed start included.
  unsigned long last_error() override;
  // `/bin/sh -c LINE` started as above with our output and error, waited for.
  int run_interpreter(const std::string& line) override;
  ChildStart start_interpreter(const std::string& line, const ChildStreams& streams) override;
  // write(2) until all is written, EINTR retried; line ends untouched.
  unsigned long write_text(bool to_error, std::string_view text) override;
  unsigned long write_raw(bool to_error, const char* data, std::size_t size) override;
  // strerror_r.
  std::string error_message(unsigned long code) override;
  // The C library's own errno: it is already the system's code here.
  unsigned long write_refusal_code(int c_error) override;

  // A detached thread of the body; the body's result is its exit code.
  std::unique_ptr<WorkerThread> start_thread(std::function<unsigned long()> body) override;
  // Each thread's end is signalled on its own condition variable; the set
  // is waited for under one deadline.
  WaitAllResult wait_all(const std::vector<WorkerThread*>& threads,
                         unsigned long timeout_ms) override;

  // The first call starts the signal thread, which sigwaits for SIGINT
  // (ctrl_c), SIGHUP (close) and SIGTERM (shutdown) and calls the handlers,
  // newest first, on a new thread for each signal, as the console does.
  // A signal no handler takes ends us with 128 + its number.
  bool install_console_handler(ConsoleHandler handler) override;
  unsigned long own_pid() override;
  // Every process in /proc: comm, or the name of its executable where comm
  // is cut at 15 characters.
  std::vector<ProcessEntry> list_processes() override;
  // SIGKILL: POSIX cannot give a process an exit code; the code is unused.
  bool terminate_process(unsigned long pid, unsigned int exit_code) override;
  // The process is stopped first, then its group and the descendants that
  // left the group (a /proc walk of parent links, repeated while the tree
  // grows) are stopped in turn, and all are killed; a zombie counts as gone.
  bool end_process_tree(unsigned long pid) override;
  // Flushes stdio and ends the whole process from any thread (_exit). The
  // status Windows gives an interrupted run becomes 128 + the signal that
  // interrupted it (130 for SIGINT), as shells report.
  [[noreturn]] void exit_process(int code) override;
  // We become our descendants' subreaper, so that orphans come to us and
  // stay in reach; every child started from now on gets SIGKILL when we
  // die; and a watchdog process is forked (a group of its own, named
  // orvex-watchdog, holding no descriptor but the read end of a pipe only
  // we can write) that is told each child's process group from its fork
  // until it is reaped, and kills every group it still knows when the pipe
  // closes, so however we end, a hard kill included, the commands of an
  // interpreter line and whatever a client starts end with us. Not
  // contained after a hard kill: a descendant that left its group (setsid,
  // setpgid), and one still running in the group of a child that we had
  // already reaped. Ctrl-C, SIGTERM, SIGHUP and every end of ours still
  // end those through end_own_children. The error is that of the first
  // step that failed; a failed watchdog leaves the other two in place.
  unsigned long contain_children() override;
  // Our descendants by /proc (never ourselves nor the watchdog, which ends
  // when we do) and the process groups of our children, ended as
  // end_process_tree ends a tree.
  std::size_t end_own_children() override;
  // kill(pid, 0); EPERM means alive.
  bool process_alive(unsigned long pid) override;
  // readdir; links are not folders.
  std::vector<std::string> folder_names(const std::string& folder) override;

  long long now_seconds() override;
  // CLOCK_MONOTONIC.
  long long monotonic_ms() override;
  void sleep_ms(unsigned long ms) override;
  std::optional<std::string> environment(const std::string& name) override;
  // gethostname.
  std::string computer_name() override;
  // ${TMPDIR:-/tmp}/orvex-<uid>, made 0700 when missing (named even when it
  // cannot be made), and empty when it stands but is not a real folder of
  // ours that no group or other may write.
  std::string system_temp_path() override;
  bool stderr_is_console() override;
  // fstat of standard output, for a regular file alone.
  std::optional<long long> report_size() override;

  // sh's search of PATH, naming the Debian package of a client we know.
  std::optional<MissingProgram> missing_program(const std::string& name) override {
    return missing_program_on_path(name, environment("PATH"));
  }
  bool status_of_a_killed_child(unsigned long status) override {
    return status == 128 + SIGKILL || status == 128 + SIGTERM;
  }
  // The Linux host's own commands are yet to come.
  bool collects_host() override { return false; }
  // The host's monitors are left out on Linux for now: no query opens.
  std::unique_ptr<CounterQuery> open_counter_query(long* status) override;
  long expand_counter_path(const std::string& wildcard, char* buffer, std::size_t* length) override;
  // The kernel release's major number; -1 when uname does not say.
  int os_major_version() override;

  // O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600, after unlinking that name.
  bool write_private_file(const std::string& path, const std::string& content) override;
  // Linux has no sharing modes: the descriptors of ourselves and our
  // descendants in /proc are searched for the file open for writing.
  bool file_has_no_writer(const std::string& path) override;
  // statvfs f_bavail.
  std::optional<long long> free_space(const std::string& folder) override;
};

}  // namespace orvex
