// What the command line asked for: written once at start-up, then read-only
// except perf_only, which the driver switches from iteration to iteration.
#pragma once

#include <string>
#include <vector>

#include "orvex/version.h"

namespace orvex {

// A password as our remote prefix writes it ("-l root:pw ", "-pw pw ") and
// as every message shows it.
struct PasswordText {
  std::string written;
  std::string shown;
};

struct RunSettings {
  std::string version = kVersion;
  std::string version_date = kVersionDate;

  std::string app_name;
  bool config_only = false;
  bool debug = false;
  std::string filer_targets;
  bool filer_targets_given = false;
  bool host_capture = true;
  int iterations = 1;
  int iter_interval = 0;
  bool force_iterations = false;
  std::string filer_login = "root";
  std::string mask_pattern;             // the password given last
  std::vector<std::string> secrets;     // every password given
  std::vector<PasswordText> password_texts;  // where our command lines hold one
  std::string forced_os;
  bool do_tanvel = true;
  std::string app_param;
  bool perf_only = false;
  bool quiet = false;
  int time = 2;
  bool pretend = false;
  bool logs = false;
  bool profiles = false;
  std::vector<std::string> profile_domains;
  std::string profile_list;
  bool exclude = false;
  std::vector<std::string> exclusions;
  bool stutter_statit = true;
  bool full_stutter_statit = false;
  bool ssh = false;
  bool ssh_password_mode = false;
  std::string ssh_credential;
  // The -S pw: password as plink reads it from its file: UTF-8 of what was
  // typed (ssh_credential holds it in the ANSI code page).
  std::string ssh_password_utf8;
  // The file plink reads the -S pw: password from; empty while none is
  // written, and for a plink too old to read one (it then gets -pw).
  std::string ssh_password_file;
  bool sktrace = false;
  std::string sktrace_points;
  bool disk_mapping = false;
  std::string sktrace_buffer_size = "40m";
  int cmd_timeout = 70000;              // milliseconds
  std::string msinfo_path =
      "%CommonProgramFiles%\\Microsoft Shared\\MSInfo\\msinfo32.exe";
  bool restricted_mode = false;
  std::string restricted_mode_word;
  bool no_core_stats = false;
  int sample_interval = 10;
  bool sample_interval_given = false;
  int samples = 12;
  int sampling_seconds = 118;
  bool background_enabled = true;
  bool kill_all = false;
  bool kill_tree = false;
  bool skip_vifs = false;
  bool skip_unreachable = false;        // a controller that cannot be reached is left out
  int parallel = 1;                     // controllers collected at once (--parallel=N)
  bool ssh_share = false;               // one held plink connection per controller (--ssh_share)

  // Which options appeared at all; the conflict check asks about presence.
  bool seen_k = false;
  bool seen_K = false;
  bool seen_z = false;
  bool seen_c = false;
};

}  // namespace orvex
