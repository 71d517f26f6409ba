#include "background/sampler_table.h"

#include "background/background_workers.h"
#include "background/profile_trace.h"
#include "core/output.h"

namespace orvex {

namespace {

// What a row's command and file are formed from.
struct SamplerValues {
  int samples;           // S
  int interval;          // F, seconds
  int sampling_seconds;
  // Only the functions of a per-interface row may dereference this; it is null while all other
  // rows are formed.
  const std::string* vif;  // the interface of a per-interface row, else null
};

enum class SamplerWhen {
  always,
  interval_not_one,   // F is not 1 (else row 1 already samples every second)
  stats_enabled,      // the release has the stats command
  block_licensed,     // fcp or iscsi licensed at least once
  per_interface,      // once per interface, in discovery order
  statit_possible,    // the release allows some statit (mode not none)
};

// Whether a row's command ends by itself after its samples.
enum class SamplerEnd { counted, open_ended };

struct SamplerRow {
  SamplerWhen when;
  WorkerKind kind;
  std::string (*command)(const SamplerValues& v);
  std::string (*file)(const SamplerValues& v);
  SamplerEnd end = SamplerEnd::counted;
};

// Columns: when it starts, the worker kind, the command, the file in the
// controller's folder, and whether the command has a count of its own (an
// open-ended one is ended when the counted ones are done). Rows in start
// order.
const SamplerRow kSamplers[] = {
    {SamplerWhen::always, WorkerKind::controller_command,
     [](const SamplerValues& v) { return format("sysstat -s -c %d -x %d", v.samples, v.interval); },
     [](const SamplerValues&) { return std::string("sysstat.out"); }},
    {SamplerWhen::interval_not_one, WorkerKind::controller_command,
     [](const SamplerValues& v) { return format("sysstat -s -c %d -x 1", v.sampling_seconds); },
     [](const SamplerValues&) { return std::string("sysstat_1sec.out"); }},
    {SamplerWhen::always, WorkerKind::controller_command,
     [](const SamplerValues& v) { return format("sysstat -M -s -c %d %d", v.samples, v.interval); },
     [](const SamplerValues&) { return std::string("sysstatM.out"); }},
    {SamplerWhen::stats_enabled, WorkerKind::controller_command,
     [](const SamplerValues& v) {
       return format("priv set admin; stats show -r -i %d -n %d system nfsv3 cifs fcp iscsi",
                     v.interval, v.samples);
     },
     [](const SamplerValues&) { return std::string("protocol_stats.out"); }},
    {SamplerWhen::block_licensed, WorkerKind::controller_command,
     [](const SamplerValues& v) { return format("lun stats -c %d -i %d -o", v.samples, v.interval); },
     [](const SamplerValues&) { return std::string("lun_stats.out"); }},
    {SamplerWhen::per_interface, WorkerKind::controller_command,
     [](const SamplerValues& v) { return "vif stat " + *v.vif; },
     [](const SamplerValues& v) { return "vifstat_" + *v.vif + ".out"; }, SamplerEnd::open_ended},
    {SamplerWhen::statit_possible, WorkerKind::stutter_statit,
     [](const SamplerValues&) { return std::string(); },
     [](const SamplerValues&) { return std::string("statit.out"); }},
};

bool holds(SamplerWhen when, const ControllerRecord& c, const RunSettings& run,
           const ServiceFlags& flags) {
  switch (when) {
    case SamplerWhen::always:
    case SamplerWhen::per_interface:
      return true;
    case SamplerWhen::interval_not_one:
      return run.sample_interval != 1;
    case SamplerWhen::stats_enabled:
      return c.stats_enabled;
    case SamplerWhen::block_licensed:
      return flags.fcp > 0 || flags.iscsi > 0;
    case SamplerWhen::statit_possible:
      return c.statit_mode != StatitMode::none;
  }
  return false;
}

}  // namespace

std::vector<PlannedSampler> plan_controller_samplers(const ControllerRecord& controller,
                                                     const RunSettings& run,
                                                     const ServiceFlags& flags) {
  std::vector<PlannedSampler> plan;
  if (run.pretend || run.config_only) return plan;
  SamplerValues values{run.samples, run.sample_interval, run.sampling_seconds, nullptr};
  for (const SamplerRow& row : kSamplers) {
    if (!holds(row.when, controller, run, flags)) continue;
    const bool open_ended = row.end == SamplerEnd::open_ended;
    if (row.when != SamplerWhen::per_interface) {
      plan.push_back({row.kind, row.command(values), row.file(values), open_ended});
      continue;
    }
    for (const std::string& vif : controller.vif_names) {
      values.vif = &vif;
      plan.push_back({row.kind, row.command(values), row.file(values), open_ended});
    }
    values.vif = nullptr;
  }
  return plan;
}

MaybeEnd start_controller_samplers(const CommandSink& sink, ControllerRecord& controller,
                                   const RunSettings& run, const ServiceFlags& flags) {
  if (run.pretend || run.config_only) return std::nullopt;
  if (MaybeEnd end = start_profile_worker(sink, controller, run)) return end;
  if (MaybeEnd end = start_trace_worker(sink, controller, run)) return end;
  for (const PlannedSampler& sampler : plan_controller_samplers(controller, run, flags)) {
    if (MaybeEnd end = start_background_worker(sink, sampler.kind, sampler.command, sampler.file,
                                               &controller, run, sampler.open_ended)) {
      return end;
    }
  }
  return std::nullopt;
}

}  // namespace orvex
