#include "discovery/probe.h"

#include "discovery/interfaces.h"
#include "discovery/release.h"
#include "discovery/tanvels.h"
#include "exec/capture.h"
#include "exec/masking.h"
#include "exec/process_runner.h"
#include "orvex/process_state.h"
#include "platform/platform.h"
#include "run/output.h"

namespace orvex {

namespace {

bool looks_like_version(const std::string& first_line) {
  return first_line.find("Quendal") != std::string::npos ||
         first_line.find("VALDOS") != std::string::npos;
}

void check_connection(const ControllerRecord& record) {
  std::FILE* stream = capture_output("version");
  std::string first_line;
  bool any = read_capture_line(stream, &first_line);
  close_capture(stream);
  if (!any || !looks_like_version(first_line)) {
    report_error(format("%cSH to filer %s fails! Quitting.\n", settings().ssh ? 'S' : 'R',
                        record.name.c_str()));
    end_process(1);
  }
}

void choose_wrapping(ControllerRecord& record) {
  bool statit = false;
  bool priv = false;
  for (const std::string& line : capture_lines("help")) {
    statit = statit || line.find("statit") != std::string::npos;
    priv = priv || line.find("priv") != std::string::npos;
  }
  PrivWrapping wrapping = choose_priv_wrapping(statit, priv);
  record.priv_prefix = wrapping.prefix;
  record.priv_suffix = wrapping.suffix;
  trace("Priv command", record.priv_prefix);
}

}  // namespace

std::string build_remote_prefix(const ControllerRecord& record) {
  const RunSettings& s = settings();
  if (!s.ssh) return "rsh.exe " + record.name + " -l " + s.filer_login + " -n ";
  const std::string plink = "plink.exe -ssh -x -a -batch ";
  const std::string login = "-l " + s.filer_login + " " + record.name + " ";
  if (s.ssh_credential.empty()) return plink + login;
  return plink + (s.ssh_password_mode ? "-pw " : "-i ") + s.ssh_credential + " " + login;
}

PrivWrapping choose_priv_wrapping(bool lists_statit, bool lists_priv) {
  if (lists_statit) return {"", ""};
  if (lists_priv) return {"priv set -q diag ;", ""};
  return {"rc_toggle_basic ;", "; rc_toggle_basic"};
}

void probe_controller(ControllerRecord& record) {
  const RunSettings& s = settings();
  record.stats_enabled = 0;
  record.remote_prefix = build_remote_prefix(record);
  trace("Using RSH/SSH command", masked(record.remote_prefix));
  check_connection(record);
  choose_wrapping(record);
  if (!s.config_only) {
    run_process(record.remote_prefix + "\"" + record.priv_prefix + " mem_stats -b " +
                record.priv_suffix + "\"");
  }
  identify_release(record);
  if (s.restricted_mode) {
    record.tanvel_names.clear();
    record.tanvel_paths.clear();
    record.vif_names.clear();
    return;
  }
  discover_tanvels(record);
  if (s.skip_vifs) {
    record.vif_names.clear();
  } else {
    discover_interfaces(record);
  }
}

}  // namespace orvex
