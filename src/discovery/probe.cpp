#include "discovery/probe.h"

#include "core/error_log.h"
#include "core/masking.h"
#include "core/output.h"
#include "core/shell_dialect.h"
#include "discovery/interfaces.h"
#include "discovery/release.h"
#include "discovery/tanvels.h"
#include "exec/capture.h"
#include "exec/command_lines.h"
#include "exec/process_runner.h"
#include "exec/shared_connections.h"

namespace orvex {

namespace {

bool looks_like_version(const std::string& first_line) {
  return first_line.find("Quendal") != std::string::npos ||
         first_line.find("VALDOS") != std::string::npos;
}

// What the client said when the check fails: the reason an operator needs.
constexpr std::size_t kClientReasonLines = 5;

MaybeEnd check_connection(const CommandSink& sink, ControllerRecord& record,
                          const RunSettings& run) {
  const std::string errors = sink.scratch_prefix() + "probe.err";
  Capture version = capture_output(sink, record, "version", errors);
  if (version.end) return version.end;
  std::string first_line;
  bool any = read_capture_line(version.stream, &first_line);
  close_capture(version.stream);
  if (!any || !looks_like_version(first_line)) {
    // Left out, the run goes on: "Quitting" would say otherwise.
    const std::string failed =
        format("%cSH to filer %s fails!", run.ssh ? 'S' : 'R', record.name.c_str());
    const std::string outcome =
        run.skip_unreachable ? " Leaving it out (--skip_unreachable)." : " Quitting.";
    std::string message = failed + outcome + "\n";
    log_error(sink, (run.skip_unreachable ? "" : "FATAL: ") + failed + outcome);
    for (const std::string& line : first_lines(errors, kClientReasonLines)) {
      message += "  " + masked(line) + "\n";
      log_error(sink, record.name + ": the client said: " + masked(line));
    }
    if (!any && first_lines(errors, 1).empty()) {
      message += "  (the client gave no answer and no reason)\n";
    } else if (any) {
      std::string answer = masked(first_line);
      while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
      message += "  The first line of its answer to version: " + answer + "\n";
      log_error(sink, record.name + ": the first line of its answer to version: " + answer);
    }
    report_error(sink, message);
    record.unreachable = true;
    return RunEnd::failed_keeping_temp();
  }
  return std::nullopt;
}

MaybeEnd choose_wrapping(const CommandSink& sink, ControllerRecord& record) {
  CaptureLines help = capture_lines(sink, record, "help");
  if (help.end) return help.end;
  bool statit = false;
  bool priv = false;
  for (const std::string& line : help.lines) {
    statit = statit || line.find("statit") != std::string::npos;
    priv = priv || line.find("priv") != std::string::npos;
  }
  PrivWrapping wrapping = choose_priv_wrapping(statit, priv);
  record.priv_prefix = wrapping.prefix;
  record.priv_suffix = wrapping.suffix;
  trace(sink, "Priv command", record.priv_prefix);
  return std::nullopt;
}

}  // namespace

// The login and key path come from the operator and reach the interpreter:
// each is quoted when it would split it, like a host path. A password
// goes into a file plink reads, so that no command line (ours, the logs',
// or any process listing) shows it; only a plink too old for that file is
// handed the password itself.
std::string build_remote_prefix(const ControllerRecord& record, const RunSettings& s) {
  const ShellDialect& d = dialect();
  const std::string login = command_path(s.filer_login);
  const std::string name = d.word(record.name);
  if (!s.ssh) return d.client(RemoteClient::rsh) + " " + name + " -l " + login + " -n ";
  const std::string plink = d.client(RemoteClient::plink) + " -ssh -x -a -batch ";
  const std::string target = "-l " + login + " " + name + " ";
  if (s.ssh_credential.empty()) return plink + target;
  if (!s.ssh_password_mode) return plink + "-i " + command_path(s.ssh_credential) + " " + target;
  if (!s.ssh_password_file.empty()) {
    return plink + "-pwfile " + command_path(s.ssh_password_file) + " " + target;
  }
  return plink + "-pw " + command_path(s.ssh_credential) + " " + target;
}

PrivWrapping choose_priv_wrapping(bool lists_statit, bool lists_priv) {
  // A help text that lists statit needs no wrapping, even when it lists priv too, so this test
  // comes first.
  if (lists_statit) return {"", ""};
  if (lists_priv) return {"priv set -q diag ;", ""};
  return {"rc_toggle_basic ;", "; rc_toggle_basic"};
}

MaybeEnd probe_controller(const CommandSink& sink, ControllerRecord& record, const RunSettings& s) {
  record.stats_enabled = false;
  record.remote_prefix = build_remote_prefix(record, s);
  trace(sink, "Using RSH/SSH command", masked(record.remote_prefix));
  if (MaybeEnd end = check_connection(sink, record, s)) return end;
  record.reached = true;
  start_sharing(sink, record, s);
  if (MaybeEnd end = choose_wrapping(sink, record)) return end;
  if (!s.config_only) {
    if (MaybeEnd end = run_end_after(run_process(sink, mem_stats_line(record), &record))) {
      return end;
    }
  }
  if (MaybeEnd end = identify_release(sink, record, s)) return end;
  if (s.restricted_mode) {
    record.tanvel_names.clear();
    record.tanvel_paths.clear();
    record.vif_names.clear();
    return std::nullopt;
  }
  if (MaybeEnd end = discover_tanvels(sink, record)) return end;
  if (s.skip_vifs) {
    record.vif_names.clear();
    return std::nullopt;
  }
  return discover_interfaces(sink, record);
}

}  // namespace orvex
