/*
 * Plays the prof subcommands as a small state machine whose memory between calls is one state
 * record, read at the start of each call and written back by on and off. The record keeps the time
 * of finished stretches in "profiled" and the start of the running one in "since", and the two are
 * added up on demand. A dump leaves the record alone, so it can be taken while profiling runs.
 */
#include "profile_commands.h"

#include <cstdio>
#include <cstdlib>

#include "figures.h"
#include "output.h"
#include "sim_os.h"
#include "sim_time.h"
#include "state.h"

namespace ctlsim {
namespace {

const char kProfState[] = "prof";

// The kernel functions a profile names, with their share of the samples.
struct ProfiledFunction {
  const char* name;
  long low, high;
};
// The ranges are samples per second: prof_dump draws a figure and multiplies it by the profiled
// seconds, so 300 over 2.5 seconds prints 750. One stream is drawn in table order, so a row
// inserted here changes the figures of the rows after it.
const ProfiledFunction kFunctions[] = {
    {"idle_loop", 200, 900}, {"nfs_dispatch", 50, 300}, {"raid_write_stripe", 20, 200},
    {"disk_io_start", 20, 150}, {"net_rx_intr", 30, 250}, {"buf_hash_lookup", 10, 90},
    {"cp_flush_inodes", 5, 80},
};

std::string seconds_text(double seconds) {
  char text[32];
  snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

// Seconds profiled: those of finished stretches plus the running one.
double profiled_seconds(StateRecord& record) {
  // With "12.500" stored and a stretch begun 3 simulated seconds ago, the result is 15.5.
  double seconds = atof(record["profiled"].c_str());
  if (record["on"] == "1") seconds += sim_seconds_since(atoll(record["since"].c_str()));
  return seconds;
}

void prof_on(const CommandContext& context, const Words& args, StateRecord& record) {
  if (args.size() > 2) {
    write_err("usage: prof on [domain]\n");
    return;
  }
  if (record["on"] == "1") {
    write_err("prof: profiling is already on\n");
    return;
  }
  // No domain is kept as empty text. Turning the same domain on again keeps "profiled", so
  // stretches of 5 and 3 seconds add up to 8.
  std::string domain = args.size() == 2 ? args[1] : "";
  // A new domain starts a new profile.
  if (domain != record["domain"]) record["profiled"] = "0";
  record["domain"] = domain;
  record["on"] = "1";
  record["since"] = std::to_string(wall_clock_ms());
  write_state_record(context.controller, kProfState, record);
}

void prof_off(const CommandContext& context, StateRecord& record) {
  if (record["on"] != "1") {
    write_err("prof: profiling is not on\n");
    return;
  }
  // This must come before "on" is cleared, since profiled_seconds counts the running stretch only
  // while "on" is "1".
  record["profiled"] = seconds_text(profiled_seconds(record));
  record["on"] = "0";
  write_state_record(context.controller, kProfState, record);
}

void prof_dump(const CommandContext& context, StateRecord& record) {
  double seconds = profiled_seconds(record);
  if (record.empty() || (seconds <= 0.0 && record["on"] != "1")) {
    write_err("prof: no profile data to dump\n");
    return;
  }
  const std::string& domain = record["domain"];
  std::string path = domain.empty() ? "/gmon.out" : "/gmon." + domain + ".out";
  std::string local;
  os::make_folder(context.controller.file("fs"));
  // With "since" in the seed, repeated dumps of one stretch keep the same rates and differ only by
  // the seconds.
  Figures figures(context.controller.host + "\nprof\n" + domain + "\n" + record["since"]);
  std::string text = "profile of " + context.controller.host + "\ndomain: " +
                     (domain.empty() ? std::string("all") : domain) + "\nseconds: " + seconds_text(seconds) + "\n";
  for (const ProfiledFunction& function : kFunctions)
    text += std::string(function.name) + " " +
            std::to_string(static_cast<long>(figures.between(function.low, function.high) * seconds)) + "\n";
  // Stays null when the path does not map or the open fails, so both end in the same message. Mode
  // "wb" replaces an earlier dump.
  FILE* file = nullptr;
  if (context.controller.tree_path(path, &local)) file = fopen(local.c_str(), "wb");
  if (file == nullptr) {
    write_err("prof: cannot write " + path + "\n");
    return;
  }
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
  write_out("prof: profile written to " + path + " (" + seconds_text(seconds) + " seconds)\n");
}

}  // namespace

void answer_prof(const CommandContext& context, const Words& args) {
  const std::string sub = args.empty() ? std::string() : args[0];
  StateRecord record;
  read_state_record(context.controller, kProfState, &record);
  if (sub == "reset" && args.size() == 1) {
    remove_state_file(context.controller, kProfState);
  } else if (sub == "on") {
    prof_on(context, args, record);
  } else if (sub == "off" && args.size() == 1) {
    prof_off(context, record);
  } else if (sub == "dump" && args.size() == 1) {
    prof_dump(context, record);
  } else {
    write_err("usage: prof reset | on [domain] | off | dump\n");
  }
}

}  // namespace ctlsim
