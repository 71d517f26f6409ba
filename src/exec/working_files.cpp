#include "exec/working_files.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "core/error_log.h"
#include "core/output.h"
#include "core/shell_dialect.h"
#include "exec/command_forms.h"
#include "exec/command_lines.h"
#include "exec/controller_names.h"
#include "exec/password_file.h"
#include "exec/process_runner.h"
#include "exec/typed_files.h"
#include "orvex/limits.h"
#include "orvex/process_state.h"
#include "platform/platform.h"

namespace orvex {

namespace {

// "tmp", else "temp", else what the system calls its temp folder.
std::string temp_base() {
  if (auto tmp = platform().environment("tmp")) return *tmp;
  if (auto temp = platform().environment("temp")) return *temp;
  return platform().system_temp_path();
}

// The host's folder goes by the same mapping as a controller's, so that every
// path of a target names one folder.
std::string target_directory(const std::string& name) {
  return process_state().temp_dir + controller_folder_name(name) + dialect().separator();
}

// Output and errors of a folder command are of no interest.
std::string discarded() {
  const std::string null = dialect().null_device();
  return " > " + null + " 2> " + null;
}

void recreate_target_directory(const CommandSink& sink, const std::string& name,
                               const std::string& rd_tail) {
  const ShellDialect& d = dialect();
  shell(sink, d.remove_folder(d.quoted(target_directory(name))) + rd_tail);
  shell(sink, d.make_folder(d.quoted(target_directory(name))) + " > " + d.null_device());
}

// Profiles carry their iteration in their names, so the folder is emptied
// once per run and only re-created later if something removed it.
void prepare_profile_directory(const CommandSink& sink) {
  ProcessState& state = process_state();
  // Relative, so a working folder with blanks or & never reaches the line;
  // quoted by the same rule as every other host path all the same.
  const ShellDialect& d = dialect();
  const std::string gmon = command_path(profile_folder());
  const std::string to_null = " > " + d.null_device();
  if (!state.gmon_prepared) {
    shell(sink, d.remove_folder(gmon) + discarded());
    shell(sink, d.make_folder(gmon) + to_null);
    state.gmon_prepared = true;
  } else {
    shell(sink, d.make_missing_folder(gmon) + to_null);
  }
}

}  // namespace

MaybeEnd setup_temp_directory(const CommandSink& sink) {
  ProcessState& state = process_state();
  const std::string sep = dialect().separator();
  const std::string base = temp_base();
  state.temp_dir = base + sep + "orvex" + sep + format("%lu", platform().own_pid()) + sep;
  trace(sink, "Setting temp dir to: \"" + state.temp_dir + "\"");
  // Without a base (a system that finds its temp folder unsafe) the folder
  // would stand at the root. A character the interpreter changes inside
  // quotes (cmd's %name%): such a folder would be made, used and removed
  // under another name.
  if (base.empty() || state.temp_dir.find_first_of(dialect().unquotable()) != std::string::npos) {
    report_error(sink, "FATAL: Cannot access temp directory \"" + state.temp_dir +
                           "\" from host: " + state.host_name);
    return RunEnd::failed_keeping_temp();
  }
  state.error_log = state.temp_dir + "error.log";
  trace(sink, "Setting error log to: \"" + state.error_log + "\"");
  remove_temp_directory(sink);
  shell(sink, dialect().make_folder(dialect().quoted(state.temp_dir)) + discarded());
  std::FILE* log = std::fopen(state.error_log.c_str(), "wbN");
  if (log == nullptr) {
    report_error(sink, "FATAL: Cannot access temp directory \"" + state.temp_dir +
                           "\" from host: " + state.host_name);
    return RunEnd::failed_keeping_temp();
  }
  std::fclose(log);
  trace(sink, "Successfully created temp dir!");
  return std::nullopt;
}

namespace {

// A run's directory is named by its decimal process id alone.
std::optional<unsigned long> run_id_of(const std::string& name) {
  if (name.empty() || name.size() > 10 || name.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  unsigned long long id = std::stoull(name);
  if (id == 0 || id > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<unsigned long>(id);
}

// A run that keeps its folder for reading says so inside it.
constexpr const char kKeptMark[] = "kept";

bool kept_on_purpose(const std::string& folder) {
  std::FILE* mark = std::fopen((folder + kKeptMark).c_str(), "rbN");
  if (mark == nullptr) return false;
  std::fclose(mark);
  return true;
}

// Any live process of that id keeps the folder, whatever it is: it may be
// the run, and a run that starts with a reused id makes its folder afresh,
// so that a sweep judging the old folder by its times could remove the new
// one under it. A folder of a reused id goes once the id is free.
bool may_be_running(unsigned long id) { return platform().process_alive(id); }

}  // namespace

int sweep_stale_temp_directories(const CommandSink& sink) {
  const std::string sep = dialect().separator();
  const std::string root = temp_base() + sep + "orvex" + sep;
  const unsigned long self = platform().own_pid();
  std::vector<std::string> stale;
  for (const std::string& name : platform().folder_names(root)) {
    std::optional<unsigned long> id = run_id_of(name);
    const std::string folder = root + name + sep;
    // Whatever the live process's name: a run may go by another.
    if (!id || *id == self || may_be_running(*id) || kept_on_purpose(folder)) continue;
    // The password first: should the folder resist, the secret is gone.
    std::remove(password_file_in(folder).c_str());
    shell(sink, dialect().remove_folder(dialect().quoted(folder)) + discarded());
    stale.push_back(name);
  }
  if (stale.empty()) return 0;
  std::vector<std::string> left = platform().folder_names(root);
  int removed = 0;
  for (const std::string& name : stale) {
    if (std::find(left.begin(), left.end(), name) == left.end()) ++removed;
  }
  const std::string message =
      format("Removed %d temp folder(s) of earlier runs that ended without clean-up in %s", removed,
             root.c_str());
  if (removed != static_cast<int>(stale.size())) {
    log_error(sink, format("WARNING: %d temp folder(s) of earlier runs in %s could not be removed",
                           static_cast<int>(stale.size()) - removed, root.c_str()));
  }
  if (removed == 0) return 0;
  progress(sink, message + "\n");
  log_error(sink, message);
  return removed;
}

void keep_temp_directory() {
  const std::string& dir = process_state().temp_dir;
  if (dir.empty()) return;
  std::FILE* mark = std::fopen((dir + kKeptMark).c_str(), "wbN");
  if (mark != nullptr) std::fclose(mark);
}

void create_target_directories(const CommandSink& sink) {
  ProcessState& state = process_state();
  if (settings().debug) progress(sink, "Creating TEMP dir: \"" + state.temp_dir + "\"\n");
  if (settings().host_capture) recreate_target_directory(sink, state.host_name, discarded() + " ");
  if (!settings().filer_targets_given) return;
  for (const ControllerRecord& record : state.controllers.records) {
    recreate_target_directory(sink, record.name, discarded());
  }
  if (settings().profiles) prepare_profile_directory(sink);
}

void remove_temp_directory(const CommandSink& sink) {
  remove_password_file();
  const std::string& dir = process_state().temp_dir;
  trace(sink, "Destroying TEMP Dir: \"" + dir + "\"");
  shell_for_cleanup(sink, dialect().remove_folder(dialect().quoted(dir)) + discarded() + " ");
}

MaybeEnd dump_temp_files(const CommandSink& sink, const std::string& target) {
  if (settings().pretend) return std::nullopt;
  trace(sink, "Dump temp files");
  // Only the target's own folder: a plain substring would hand c1 the files
  // of c10, and a name inside the temp path every file.
  const std::string folder = target_directory(target);
  for (const TempFile& file : process_state().temp_files.files()) {
    const std::string& entry = file.path;
    if (entry.compare(0, folder.size(), folder) != 0) continue;
    if (std::optional<std::string> fault = typed_file_fault(entry, file.end)) {
      const std::string what = target + " " + entry.substr(folder.size()) + " " + *fault;
      log_error(sink, "ERROR: Data lost: " + what + "; typed into the report as it is");
      process_state().tally.losses.add(what);
    }
    if (MaybeEnd end = run_end_after(run_host_command(sink, type_file_command(entry)))) return end;
    report(sink, "\n");
  }
  return std::nullopt;
}

std::string profile_folder() {
  const std::string sep = dialect().separator();
  return "." + sep + "gmon" + sep;
}

// The list grows with the controllers: a full list would drop a worker's
// file from the report without a word.
void add_temp_file(const std::string& path, FileEnd end) {
  process_state().temp_files.add(path.substr(0, limits::kText), end);
}

}  // namespace orvex
