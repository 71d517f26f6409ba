// A platform for unit tests: records what the core asks of the system and
// plays back scripted answers. Nothing here starts a process; threads are
// real, so that the code under test meets true concurrency, and every member
// may be called from any thread. Read the records once the threads are done.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fake/fake_counters.h"
#include "platform/fake/fake_threads.h"
#include "platform/platform.h"

namespace orvex {

class FakeChild : public ChildProcess {
 public:
  // The lock, when given, guards the waits.
  FakeChild(std::vector<unsigned long>* waits, unsigned long pid, Wait outcome,
            bool active_after_kill, std::mutex* lock = nullptr, unsigned long code = 0,
            std::function<void(unsigned long)> waiting = nullptr)
      : waits_(waits), pid_(pid), outcome_(outcome), active_(active_after_kill), lock_(lock),
        code_(code), waiting_(std::move(waiting)) {}
  unsigned long pid() const override { return pid_; }
  Wait wait(unsigned long timeout_ms) override;
  bool still_active() override { return active_query_ ? active_query_(pid_) : active_; }
  // From now on still_active() asks this, e.g. for a child that runs until
  // the test or a tree end stops it.
  void answer_active_with(std::function<bool(unsigned long pid)> query) {
    active_query_ = std::move(query);
  }
  std::optional<unsigned long> exit_code() override { return code_; }

 private:
  std::vector<unsigned long>* waits_;
  unsigned long pid_;
  Wait outcome_;
  bool active_;
  std::mutex* lock_;
  unsigned long code_;
  std::function<void(unsigned long)> waiting_;
  std::function<bool(unsigned long)> active_query_;
};

class FakeThread;
class FakeCounterQuery;

class FakePlatform : public Platform {
 public:
  FakePlatform() = default;
  // Ends the threads still held without their bodies and joins them all;
  // the threads handed out must be gone by then.
  ~FakePlatform() override;
  // The same, earlier: before the state those threads read goes.
  void join_threads();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // How a started child behaves; the default ends at once.
  struct ChildScript {
    bool start_fails = false;
    unsigned long error = 2;
    ChildProcess::Wait outcome = ChildProcess::Wait::ended;
    bool survives_kill = false;
    long long runs_seconds = 0;         // the clock moves on by this much
    unsigned long exit_code = 0;        // once ended
    std::function<void()> effect;       // e.g. write to stdout like a child would
    // Runs at the start with the streams the child was given, to write
    // where the child would.
    std::function<void(const ChildStreams& streams)> writes;
    // Runs in each wait with the child's pid, e.g. to block as a running
    // child does until it is ended.
    std::function<void(unsigned long pid)> waiting;
    // Whether the child still runs, asked with its pid; unset: it runs
    // only when it survives a kill.
    std::function<bool(unsigned long pid)> active;
  };

  std::optional<long long> report_bytes;     // what report_size() answers
  std::optional<long long> free_bytes;       // what free_space() answers, for any folder
  std::vector<std::string> free_space_asked;  // the folders, in order
  std::optional<long long> free_space(const std::string& folder) override {
    free_space_asked.push_back(folder);
    return free_bytes;
  }
  std::optional<long long> report_size() override { return report_bytes; }

  // What missing_program() answers for a name; any other is found. The
  // names asked, in order.
  std::map<std::string, MissingProgram> missing_programs;
  std::vector<std::string> programs_looked_for;
  std::optional<MissingProgram> missing_program(const std::string& name) override {
    programs_looked_for.push_back(name);
    auto it = missing_programs.find(name);
    if (it == missing_programs.end()) return std::nullopt;
    return it->second;
  }
  bool host_commands = true;                 // what collects_host() answers
  bool collects_host() override { return host_commands; }

  std::vector<std::string> started;          // child command lines, in order
  std::vector<std::string> interpreted;      // interpreter lines, in order
  std::vector<unsigned long> wait_limits;    // time-out of each child or thread wait
  std::vector<unsigned long> sleeps;         // every sleep_ms
  // Runs in each sleep_ms, outside the platform's lock, e.g. to make the
  // sleeper take real time while other threads go on.
  std::function<void(unsigned long ms)> sleep_effect;
  std::vector<std::string> events;           // started + interpreted, interleaved
  std::map<std::string, std::string> env;
  std::string computer = "FAKEHOST";
  std::string temp = "C:\\Temp";
  // The one clock: now_seconds() is clock, monotonic_ms() clock * 1000 +
  // clock_ms_part. Sleeps and timed-out waits move it on; sleeps on
  // concurrent threads add up.
  long long clock = 1000000000;
  long long clock_ms_part = 0;               // 0 to 999
  // Added to now_seconds() only: the wall clock set apart from the clock
  // that cannot jump.
  long long wall_clock_shift = 0;
  unsigned long pid = 812;
  unsigned long next_child_pid = 4000;
  std::vector<ProcessEntry> processes;
  std::vector<unsigned long> terminated;
  // Runs, outside the fake's lock, for each process terminated.
  std::function<void(unsigned long pid)> terminate_effect;

  // Chooses the behaviour of each child by its command line.
  std::function<ChildScript(const std::string&)> child_script;
  // Runs for each interpreter line; its result is the status.
  std::function<int(const std::string&)> interpreter_script;

  using Platform::start_child;
  using Platform::start_interpreter;
  ChildStart start_child(const std::string& command_line, const ChildStreams& streams) override;
  unsigned long last_error() override;
  int run_interpreter(const std::string& line) override;
  // Runs interpreter_script like run_interpreter; the child has ended with
  // the script's status.
  ChildStart start_interpreter(const std::string& line, const ChildStreams& streams) override;
  // The streams of each child and interpreter start, in start order.
  std::vector<ChildStreams> started_streams;
  // Onto the process's own stream, as far as its room goes; beyond it the
  // write fails with the scripted error.
  unsigned long write_text(bool to_error, std::string_view text) override;
  unsigned long write_raw(bool to_error, const char* data, std::size_t size) override;
  // Runs, outside the fake's lock, before each write onto standard output,
  // e.g. to step in while a thread writes.
  std::function<void(std::string_view text)> stdout_effect;
  // "system message <code>".
  std::string error_message(unsigned long code) override;
  // Bytes standard output still takes: a report on a device that fills up.
  std::size_t stdout_room = static_cast<std::size_t>(-1);
  unsigned long stdout_error = 112;
  // How an interpreter child waits; tests of time-outs change it.
  ChildProcess::Wait interpreter_child_outcome = ChildProcess::Wait::ended;
  bool interpreter_start_fails = false;       // every interpreter start fails
  int interpreter_start_failures = 0;         // the next this many starts fail

  // Chooses the behaviour of each start_thread by its start number, from 0;
  // without it every body runs.
  std::function<ThreadScript(std::size_t start)> thread_script;
  // Every wait_all answers failed, after recording the wait.
  bool wait_all_fails = false;
  // What was done to threads, in order: "start 0", "refused 1", "release 0",
  // "end 0", "terminate 0", "terminate 0 refused", "close 0" (the handle
  // destroyed), "wait 2 threads 90000 ms".
  std::vector<std::string> thread_events;

  std::unique_ptr<WorkerThread> start_thread(std::function<unsigned long()> body) override;
  // Threads that run for real are waited for (they take no time on the fake
  // clock); a set that still holds an active thread that cannot end by
  // itself (held or hung) moves the clock on by the limit and times out.
  WaitAllResult wait_all(const std::vector<WorkerThread*>& threads,
                         unsigned long timeout_ms) override;
  // A held thread goes on to run its body; false when the start was not held
  // or has already ended.
  bool release_thread(std::size_t start);
  // A held thread ends with the code, its body never run; false as above.
  bool end_thread(std::size_t start, unsigned long code);

  bool install_console_handler(ConsoleHandler handler) override;
  unsigned long own_pid() override;
  std::vector<ProcessEntry> list_processes() override;
  bool terminate_process(unsigned long p, unsigned int) override;
  // Records the pid in ended_trees; answers end_tree_result.
  bool end_process_tree(unsigned long p) override;
  // Whether end_process_tree has been asked for that pid; for a scripted
  // child that waits until it is ended.
  bool tree_ended(unsigned long p);
  std::vector<unsigned long> ended_trees;
  // Runs, outside the fake's lock, for each tree ended (a test's child ends).
  std::function<void(unsigned long pid)> end_tree_effect;
  bool end_tree_result = true;
  [[noreturn]] void exit_process(int code) override;
  // Answers contain_error; counts the calls in contained.
  unsigned long contain_children() override;
  unsigned long contain_error = 0;
  int contained = 0;
  // Counts the call in own_children_ended_calls and in events (as "end own
  // children"); answers own_children.
  std::size_t end_own_children() override;
  int own_children_ended_calls = 0;
  std::size_t own_children = 0;
  // The pid is one of live_pids.
  bool process_alive(unsigned long p) override;
  std::vector<unsigned long> live_pids;
  // The folder's entry in folders; interpreter lines "rd /s /q \"<path>\"..."
  // take a removed folder out, so that a listing after them no longer shows it.
  std::vector<std::string> folder_names(const std::string& folder) override;
  std::map<std::string, std::vector<std::string>> folders;
  long long now_seconds() override;
  long long monotonic_ms() override;
  void sleep_ms(unsigned long ms) override;
  std::optional<std::string> environment(const std::string& name) override;
  std::string computer_name() override { return computer; }
  std::string system_temp_path() override { return temp; }

  FakeCounters counters;
  // A query, or null with the scripted open status; each query keeps its
  // own collect rounds.
  std::unique_ptr<CounterQuery> open_counter_query(long* status) override;
  long expand_counter_path(const std::string& wildcard, char* buffer, std::size_t* length) override;
  int os_major = 10;                         // -1 as when the system does not say
  int os_major_version() override { return os_major; }
  HostKind kind = HostKind::windows_host;
  HostKind host_kind() override { return kind; }
  // By read of each path, counted from 0: the n-th read answers the n-th
  // text, the last repeats; a nothing reads as a failure, and so does an
  // unlisted path.
  std::map<std::string, std::vector<std::optional<std::string>>> system_files;
  std::vector<std::string> system_files_read;  // every path asked, in order
  std::optional<std::string> read_system_file(const std::string& path) override;

  unsigned long last_error_value = 0;
  ConsoleHandler handler_installed = nullptr;

 private:
  friend class FakeThread;
  friend class FakeCounterQuery;

  void advance_clock_ms(unsigned long long ms);  // with mutex_ held

  std::mutex mutex_;                         // taken by every call of the seam
  std::condition_variable thread_changed_;   // a thread's model changed
  std::vector<std::shared_ptr<FakeThreadModel>> threads_;  // by start; null when refused
  std::size_t next_thread_ = 0;
};

}  // namespace orvex
