// The one seam between orvex and the operating system. The core calls only
// this; main.cpp installs the Win32 implementation, main_posix.cpp the POSIX
// one, unit tests a fake. Error codes are the system's own: Win32 codes on
// Windows, errno values on POSIX.
// Our rules (exclusions, masking, time-outs, messages) stay above it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// A started child process; the destructor closes its handles.
class ChildProcess {
 public:
  enum class Wait { ended, timed_out, failed };
  virtual ~ChildProcess() = default;
  virtual unsigned long pid() const = 0;
  virtual Wait wait(unsigned long timeout_ms) = 0;
  // The child has not ended yet.
  virtual bool still_active() = 0;
  // The exit code once ended (128 + N for a child a signal N ended, as
  // shells report); nothing while it runs or when it cannot be read.
  virtual std::optional<unsigned long> exit_code() { return std::nullopt; }
};

// Where a child's standard output and error go: an empty path leaves ours
// to be inherited; a named file is appended to, so that the child's text
// follows what we wrote there.
struct ChildStreams {
  std::string output_file;
  std::string error_file;
  bool inherited() const { return output_file.empty() && error_file.empty(); }
};

// A wait without a limit.
constexpr unsigned long kWaitForever = 0xFFFFFFFFul;

// The system's code for a write that failed without saying why.
constexpr unsigned long kWriteFault = 29;
// The system's code for a write refused for want of room.
constexpr unsigned long kDiskFull = 112;

// The status Windows gives a program ended by Ctrl-C (STATUS_CONTROL_C_EXIT);
// a platform whose shells report a signal's end otherwise maps it on exit.
constexpr int kInterruptedStatus = static_cast<int>(0xC000013Au);

struct ChildStart {
  std::unique_ptr<ChildProcess> child;  // null when the start failed
  unsigned long error = 0;              // the system's error code then
};

// One system wait for threads covers at most this many; larger sets are
// waited for in pieces by our own code, under its one deadline.
constexpr std::size_t kMaxWaitThreads = 64;

enum class WaitAllResult { ended, timed_out, failed };

// A thread started for a background body; the destructor closes its handle.
class WorkerThread {
 public:
  virtual ~WorkerThread() = default;
  virtual bool active() = 0;
  // The body's result, or nothing while it runs or when it cannot be read.
  virtual std::optional<unsigned long> exit_code() = 0;
  // Ends the thread with exit code 0; false when the system refuses, as
  // POSIX always does: it has no safe way to end another thread.
  virtual bool terminate() = 0;
  // The handle's numeric value, for messages that name the thread.
  virtual unsigned long handle_value() const { return 0; }
};

struct ProcessEntry {
  unsigned long pid = 0;
  std::string base_name;                // of its executable (first module)
};

// A program the system's search does not find, and the Debian package that
// brings it (empty when none is known).
struct MissingProgram {
  std::string name;
  std::string package;
};

// Which system's commands and monitors describe the host we run on.
enum class HostKind { windows_host, linux_host };

// The console's control events; on POSIX, SIGINT, SIGHUP and SIGTERM arrive
// as ctrl_c, close and shutdown.
enum class ConsoleEvent { ctrl_c, ctrl_break, close, logoff, shutdown, other };

// Returns true when the event was handled (no further handlers run).
using ConsoleHandler = bool (*)(ConsoleEvent event);

// The system's answer when an expansion does not fit the buffer offered.
constexpr long kCounterMoreData = static_cast<std::int32_t>(0x800007D2u);

// A performance counter query; closed when destroyed. Status values are the
// system's (0 = success).
class CounterQuery {
 public:
  virtual ~CounterQuery() = default;
  // Adds a counter by its English path, whatever the system's language; *id
  // names it for reads.
  virtual long add_counter(const std::string& english_path, int* id) = 0;
  // Takes one sample of every counter of the query.
  virtual long collect() = 0;
  // The latest value, truncated to 32 bits or as a double.
  virtual long read_long(int id, long* value) = 0;
  virtual long read_double(int id, double* value) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Child processes: the line is the whole command line, found by the
  // system's usual search; output and error as the streams say. Every child
  // reads an empty standard input and gets no handle of ours beyond its
  // three standard ones. The null device may be named "NUL" on any system.
  virtual ChildStart start_child(const std::string& command_line, const ChildStreams& streams) = 0;
  ChildStart start_child(const std::string& command_line) {
    return start_child(command_line, ChildStreams{});
  }
  virtual unsigned long last_error() = 0;

  // The command interpreter (COMSPEC /c, or /bin/sh -c) as a child like any
  // other, with our standard output and error, waited for without limit; its
  // exit status, or -1 when it could not start.
  virtual int run_interpreter(const std::string& line) = 0;
  // The interpreter on a line as a child of ours, to be waited for with a
  // limit and killed with its tree.
  virtual ChildStart start_interpreter(const std::string& line, const ChildStreams& streams) {
    return start_child(environment("COMSPEC").value_or("cmd.exe") + " /c " + line, streams);
  }
  ChildStart start_interpreter(const std::string& line) {
    return start_interpreter(line, ChildStreams{});
  }
  // Our text onto standard output or error in the stream's own mode; 0, or
  // the system's error code when the stream refused some of it.
  virtual unsigned long write_text(bool to_error, std::string_view text) = 0;
  // Bytes onto standard output or error as they are, line ends untouched;
  // 0 or the system's error code, as write_text.
  virtual unsigned long write_raw(bool to_error, const char* data, std::size_t size) = 0;
  // The system's own words for an error code, without a line end.
  virtual std::string error_message(unsigned long code) = 0;
  // The system's code for a write the C library refused with this errno
  // when the system itself left none: kDiskFull for ENOSPC, else kWriteFault.
  virtual unsigned long write_refusal_code(int c_error);

  // Threads. A thread runs its body at once; null when the system refuses.
  virtual std::unique_ptr<WorkerThread> start_thread(std::function<unsigned long()> body) = 0;
  // One wait until every thread has ended or the limit has passed. Failed for
  // more than kMaxWaitThreads threads, a null, foreign or repeated thread, or
  // when the system fails; an empty set has ended.
  virtual WaitAllResult wait_all(const std::vector<WorkerThread*>& threads,
                                 unsigned long timeout_ms) = 0;

  // Console and processes.
  virtual bool install_console_handler(ConsoleHandler handler) = 0;
  virtual unsigned long own_pid() = 0;
  virtual std::vector<ProcessEntry> list_processes() = 0;
  // Ends the process at once; the code is its exit code where the system
  // lets us give one (not on POSIX, where it dies by SIGKILL).
  virtual bool terminate_process(unsigned long pid, unsigned int exit_code) = 0;
  // Ends the process and every process descended from it, the process
  // itself first so that it starts no more, and waits a few seconds for
  // them to go. True when the process is gone (or was gone before).
  virtual bool end_process_tree(unsigned long pid) = 0;
  [[noreturn]] virtual void exit_process(int code) = 0;
  // From now on every process we start, and every process they start, ends
  // when we do, however we end, a hard kill included (on Linux, a process
  // that left its starter's process group is the exception: the POSIX
  // platform's own contract says so). 0, or the system's error code when
  // it cannot be so (we then run as before).
  virtual unsigned long contain_children() = 0;
  // Ends every process we started and their descendants, not ourselves nor
  // any other program's; waits a few seconds for them to go. How many were
  // ended.
  virtual std::size_t end_own_children() = 0;
  // False only when the system says no process has that id.
  virtual bool process_alive(unsigned long pid) = 0;
  // Asked for the remote-shell client before the first controller command:
  // where starting a missing program looks like any other start (a POSIX
  // shell's 127), the run must say what to install. Nothing when the
  // search finds it, or where a start of a missing program fails with the
  // system's own reason, as on Windows.
  virtual std::optional<MissingProgram> missing_program(const std::string& name) {
    (void)name;
    return std::nullopt;
  }
  // The exit status a child has when another program ended it: 1, the
  // code taskkill gives, on Windows; on POSIX death by SIGKILL or SIGTERM.
  virtual bool status_of_a_killed_child(unsigned long status) { return status == 1; }
  // The host's own commands and monitors exist for this system; without
  // them a run leaves the host out, as with -F.
  virtual bool collects_host() { return true; }
  // The names of the folders inside a folder; none when it cannot be read.
  virtual std::vector<std::string> folder_names(const std::string& folder) = 0;

  // Clock, sleep, environment.
  virtual long long now_seconds() = 0;
  // Milliseconds from a fixed point in the past; for deadlines, since it
  // never goes back when the wall clock is set.
  virtual long long monotonic_ms() = 0;
  virtual void sleep_ms(unsigned long ms) = 0;
  virtual std::optional<std::string> environment(const std::string& name) = 0;
  virtual std::string computer_name() = 0;      // empty when unknown
  virtual std::string system_temp_path() = 0;   // empty when unknown
  // Standard error is a console the user watches, not a file or a pipe.
  virtual bool stderr_is_console() { return false; }
  // The size of standard output when it is a file; nothing for a console,
  // a pipe or a device.
  virtual std::optional<long long> report_size() { return std::nullopt; }

  // Performance counters.
  virtual std::unique_ptr<CounterQuery> open_counter_query(long* status) = 0;
  // Expands a wildcard path into the buffer of *length characters: full
  // paths, each ended by a zero character, the list ended by an empty path.
  // kCounterMoreData with *length set to the characters needed when the list
  // does not fit; any other status leaves the buffer undefined.
  virtual long expand_counter_path(const std::string& wildcard, char* buffer,
                                   std::size_t* length) = 0;
  virtual int os_major_version() = 0;

  // The host's kind, which chooses its commands' and monitors' tables.
  virtual HostKind host_kind() { return HostKind::windows_host; }
  // The whole text of one of the system's own files (procfs), read afresh;
  // nothing when it cannot be read.
  virtual std::optional<std::string> read_system_file(const std::string& path);

  // Files. Writes a new file that only the user running us may open (a
  // file of that name is replaced); false when it cannot be written whole.
  virtual bool write_private_file(const std::string& path, const std::string& content);
  // No process holds the file open for writing: an open that shuts writers
  // out succeeds. A file that is not there has no writer either.
  virtual bool file_has_no_writer(const std::string& path);
  // Bytes we may still write on the folder's file system; nothing when the
  // system cannot say.
  virtual std::optional<long long> free_space(const std::string& folder);
};

Platform& platform();
void install_platform(Platform* p);

// Ends the process through the installed platform; the compiler cannot see
// that a virtual call does not return, so this says it once.
[[noreturn]] void end_process(int code);

}  // namespace orvex
