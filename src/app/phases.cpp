#include "app/phases.h"

#include "app/banners.h"
#include "app/lanes.h"
#include "app/run_summary.h"
#include "background/samplers.h"
#include "catalogue/poststats_catalogue.h"
#include "catalogue/prestats_catalogue.h"
#include "catalogue/stats_instances.h"
#include "catalogue/tanvel_expansion.h"
#include "core/output.h"
#include "discovery/services.h"
#include "exec/shared_connections.h"
#include "exec/working_files.h"
#include "host/host_commands.h"
#include "orvex/process_state.h"
#include "platform/platform.h"

namespace orvex {

namespace {

// Slept at the end of a prestats phase that goes on to sampling; a configuration-only run returns
// before it.
constexpr unsigned long kAfterPrestatsPauseMs = 500;

CatalogueTarget catalogue_target(ControllerRecord& record, ServiceFlags& flags,
                                 TanvelCommandLists& tanvel_lists, CommandSink& sink) {
  return {settings(), record, flags, tanvel_lists, sink};
}

MaybeEnd controller_prestats(ControllerRecord& record, ServiceFlags& flags,
                             TanvelCommandLists& tanvel_lists, CommandSink& sink) {
  const RunSettings& s = settings();
  record.stats_instances.clear();
  progress(sink, "Checking filer " + record.name + "\n");
  if (MaybeEnd end = detect_services(sink, record, s, flags)) return end;
  trace(sink, "  -Check license");
  print_phase_banner(sink, "BEGIN", "PRESTATS", record.name);
  progress(sink, "Prestats on " + record.name + "; OS: " + record.release_label + "\n");
  if (MaybeEnd end = run_prestats_catalogue(catalogue_target(record, flags, tanvel_lists, sink))) {
    return end;
  }
  trace(sink, "  -Prestat filer");
  if (!record.legacy_mode) {
    if (MaybeEnd end = stats_action(sink, StatsAction::start, record)) return end;
  }
  print_phase_banner(sink, "END", "PRESTATS", record.name);
  if (s.do_tanvel) return run_tanvel_commands(sink, record, tanvel_lists, "PRESTATS");
  return std::nullopt;
}

MaybeEnd controller_poststats(ControllerRecord& record, ServiceFlags& flags,
                              TanvelCommandLists& tanvel_lists, CommandSink& sink) {
  const RunSettings& s = settings();
  if (MaybeEnd end = detect_services(sink, record, s, flags)) return end;
  trace(sink, "  -Check license");
  print_phase_banner(sink, "BEGIN", "POSTSTATS", record.name);
  progress(sink, "Poststats on " + record.name + "; OS: " + record.release_label + "\n");
  if (!record.legacy_mode) {
    if (MaybeEnd end = stats_action(sink, StatsAction::stop, record)) return end;
  }
  if (MaybeEnd end = run_poststats_catalogue(catalogue_target(record, flags, tanvel_lists, sink))) {
    return end;
  }
  trace(sink, "  -Poststat filer");
  if (MaybeEnd end = finish_controller_background(sink, record, s)) return end;
  trace(sink, "  -Poststat filer background");
  if (MaybeEnd end = dump_temp_files(sink, record.name)) return end;
  print_phase_banner(sink, "END", "POSTSTATS", record.name);
  if (!report_lost()) ++process_state().tally.controllers_reported;
  if (s.do_tanvel) return run_tanvel_commands(sink, record, tanvel_lists, "POSTSTATS");
  return std::nullopt;
}

// A controller's poststats of the run's last iteration are its last
// foreground commands: its shared connection is no longer needed.
MaybeEnd controller_poststats_and_last(ControllerRecord& record, ServiceFlags& flags,
                                       TanvelCommandLists& tanvel_lists, CommandSink& sink) {
  MaybeEnd end = controller_poststats(record, flags, tanvel_lists, sink);
  const RunSettings& s = settings();
  if (s.config_only || process_state().current_iteration >= s.iterations) end_sharing(record);
  return end;
}

// The commands, exports and monitors of the system we run on; the one place
// that chooses them.
const HostTables& own_host_tables() { return host_tables(platform().host_kind()); }

MaybeEnd host_prestats(CommandSink& sink) {
  const std::string& host = process_state().host_name;
  trace(sink, " -Host prestats- ");
  print_phase_banner(sink, "BEGIN", "PRESTATS", host);
  if (MaybeEnd end = run_host_prestats(sink, settings(), host, own_host_tables())) return end;
  trace(sink, "  -Prestat host");
  progress(sink, "Prestats on " + host + "\n");
  print_phase_banner(sink, "END", "PRESTATS", host);
  return std::nullopt;
}

MaybeEnd host_poststats(CommandSink& sink) {
  const std::string& host = process_state().host_name;
  trace(sink, " -Host poststats- ");
  progress(sink, "Host poststat\n");
  print_phase_banner(sink, "BEGIN", "POSTSTATS", host);
  if (MaybeEnd end = run_host_poststats(sink, settings(), host, own_host_tables())) return end;
  trace(sink, "  -Poststat host");
  trace(sink, "  -Poststat host background");
  if (MaybeEnd end = dump_temp_files(sink, host)) return end;
  print_phase_banner(sink, "END", "POSTSTATS", host);
  return std::nullopt;
}

MaybeEnd start_background(CommandSink& sink) {
  const RunSettings& s = settings();
  if (s.filer_targets_given) {
    // On this thread, in table order, whatever the lanes: the workers'
    // start order is the report's order of their files.
    ProcessState& state = process_state();
    for (ControllerRecord& record : state.controllers.records) {
      if (MaybeEnd end = detect_services(sink, record, s, state.service_flags)) return end;
      if (MaybeEnd end = start_controller_samplers(sink, record, s, state.service_flags)) {
        return end;
      }
    }
  }
  if (s.host_capture) {
    const std::string& host = process_state().host_name;
    if (MaybeEnd end = start_host_background(sink, s, host, own_host_tables())) return end;
    trace(sink, "  -Prestat host background");
  }
  return std::nullopt;
}

// A configuration-only run ends inside its first prestats phase.
MaybeEnd finish_config_only(CommandSink& sink) {
  if (MaybeEnd end = poststats_phase(sink)) return end;
  trace(sink, " -Config only; quitting ");
  if (MaybeEnd end = run_end_after(append_error_log_section(sink))) return end;
  remove_temp_directory(sink);
  trace(sink, " -Destroy tmp dir");
  print_run_summary(sink);
  return RunEnd::keeping_temp(completed_run_status());
}

}  // namespace

MaybeEnd prestats_phase(CommandSink& sink) {
  const RunSettings& s = settings();
  trace(sink, "Prestat- ");
  create_target_directories(sink);
  trace(sink, " -Created temp dir");
  if (s.pretend) {
    report_error(sink, format("PERF_ONLY: %d  CONF_ONLY: %d\n", s.perf_only, s.config_only));
  }
  if (!s.config_only) print_perf_date_banner(sink, "PRESTATS");
  if (s.filer_targets_given) {
    trace(sink, " -Filer prestats- ");
    if (MaybeEnd end = for_each_controller(sink, controller_prestats)) return end;
  }
  if (s.host_capture) {
    if (MaybeEnd end = host_prestats(sink)) return end;
  }
  if (MaybeEnd end = start_background(sink)) return end;
  if (s.config_only) return finish_config_only(sink);
  platform().sleep_ms(kAfterPrestatsPauseMs);
  return std::nullopt;
}

MaybeEnd poststats_phase(CommandSink& sink) {
  const RunSettings& s = settings();
  trace(sink, "Poststat- ");
  process_state().tally.controllers_reported = 0;
  if (s.host_capture) {
    if (MaybeEnd end = host_poststats(sink)) return end;
  }
  if (s.filer_targets_given) {
    trace(sink, " -Filer poststats- ");
    if (MaybeEnd end = for_each_controller(sink, controller_poststats_and_last)) return end;
  }
  if (!s.config_only) print_perf_date_banner(sink, "POSTSTATS");
  return std::nullopt;
}

}  // namespace orvex
