// What the command line asked for: written once at start-up, then read-only
// except perf_only, which the driver switches from iteration to iteration.
#pragma once

#include <string>
#include <vector>

#include "orvex/version.h"

namespace orvex {

struct RunSettings {
  std::string version = kVersion;
  std::string version_date = kVersionDate;

  std::string app_name;
  int config_only = 0;
  int debug = 0;
  std::string filer_targets;
  int filer_targets_given = 0;
  int host_capture = 1;
  int iterations = 1;
  int iter_interval = 0;
  int force_iterations = 0;
  std::string filer_login = "root";
  std::string mask_pattern;             // the password given last
  std::vector<std::string> secrets;     // every password given, all masked
  std::string forced_os;
  int do_tanvel = 1;
  std::string app_param;
  int perf_only = 0;
  int quiet = 0;
  int time = 2;
  int pretend = 0;
  int logs = 0;
  int profiles = 0;
  std::vector<std::string> profile_domains;
  std::string profile_list;
  int exclude = 0;
  std::vector<std::string> exclusions;
  int stutter_statit = 1;
  int full_stutter_statit = 0;
  int ssh = 0;
  int ssh_password_mode = 0;
  std::string ssh_credential;
  // The file plink reads the -S pw: password from; empty while none is
  // written, and for a plink too old to read one (it then gets -pw).
  std::string ssh_password_file;
  int sktrace = 0;
  std::string sktrace_points;
  int disk_mapping = 0;
  std::string sktrace_buffer_size = "40m";
  int cmd_timeout = 70000;              // milliseconds
  std::string msinfo_path =
      "%CommonProgramFiles%\\Microsoft Shared\\MSInfo\\msinfo32.exe";
  int restricted_mode = 0;
  std::string restricted_mode_word;
  int no_core_stats = 0;
  int sample_interval = 10;
  int sample_interval_given = 0;
  int samples = 12;
  int sampling_seconds = 118;
  int background_enabled = 1;
  int kill_all = 0;
  int kill_tree = 0;
  int skip_vifs = 0;
  int skip_unreachable = 0;             // a controller that cannot be reached is left out
  int parallel = 1;                     // controllers collected at once (--parallel=N)
  int ssh_share = 0;                    // one held plink connection per controller (--ssh_share)

  // Which options appeared at all; the conflict check asks about presence.
  int seen_k = 0;
  int seen_K = 0;
  int seen_z = 0;
  int seen_c = 0;
};

}  // namespace orvex
