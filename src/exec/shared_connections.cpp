#include "exec/shared_connections.h"

#include <algorithm>

#include "core/error_log.h"
#include "core/masking.h"
#include "core/output.h"
#include "core/shell_dialect.h"
#include "core/text.h"
#include "exec/process_runner.h"
#include "exec/ssh_shares.h"
#include "platform/platform.h"

namespace orvex {

namespace {

// How long a new holder has to become the upstream, and the pauses between
// asking. plink listens as the upstream as soon as it runs, before its
// handshake, so it is asked early; each question is a client start of its
// own, so the pauses grow, and a holder that never serves costs a few.
constexpr long long kUpstreamWaitMs = 4000;
constexpr unsigned long kUpstreamFirstPollMs = 50;
constexpr unsigned long kUpstreamPollStepMs = 50;
constexpr unsigned long kUpstreamLongestPollMs = 250;

// Said on the console too: the run goes on, slower than the operator asked.
void log_unshared(const CommandSink& sink, const ControllerRecord& record, const std::string& why) {
  const std::string text =
      format("WARNING: %s: %s; its commands connect one by one", record.name.c_str(), why.c_str());
  log_error(sink, text);
  report_error(sink, text + "\n");
}

// The holder ran and the upstream appeared: true. Otherwise the reason.
bool wait_for_upstream(const CommandSink& sink, const ControllerRecord& record, std::string* why) {
  const std::string check = plink_prefix_with(record.remote_prefix, "-shareexists");
  const long long deadline = platform().monotonic_ms() + kUpstreamWaitMs;
  for (unsigned long pause = kUpstreamFirstPollMs;;
       pause = std::min(pause + kUpstreamPollStepMs, kUpstreamLongestPollMs)) {
    platform().sleep_ms(pause);
    if (!ssh_shares().running(record.name)) {
      *why = "the holding SSH connection ended at its start";
      return false;
    }
    std::optional<unsigned long> status = run_for_status(sink, check);
    if (status && *status == 0) return true;
    if (platform().monotonic_ms() >= deadline) {
      *why = "no shared SSH connection exists after the holder's start (-shareexists)";
      return false;
    }
  }
}

}  // namespace

std::string plink_prefix_with(const std::string& remote_prefix, const std::string& words) {
  const std::string client = dialect().client(RemoteClient::plink) + " ";
  if (remote_prefix.compare(0, client.size(), client) != 0) return remote_prefix;
  return client + words + " " + remote_prefix.substr(client.size());
}

void start_sharing(const CommandSink& sink, const ControllerRecord& record,
                   const RunSettings& run) {
  if (!run.ssh || !run.ssh_share || run.pretend) return;
  std::string holder = plink_prefix_with(record.remote_prefix, "-share -N");
  while (!holder.empty() && holder.back() == ' ') holder.pop_back();
  const ChildStreams discarded{dialect().null_device(), dialect().null_device()};
  unsigned long error = 0;
  bool held = ssh_shares().hold(record.name, [&] {
    return start_with_retries(sink,
                              [&] { return platform().start_child(holder, discarded); },
                              masked(holder));
  }, &error);
  if (!held) {
    // Closed: the run is ending, and nothing needs saying.
    if (error != 0) {
      log_unshared(sink, record,
                   format("the holding SSH connection could not be started (error %lu)", error));
    }
    return;
  }
  std::string why;
  if (!wait_for_upstream(sink, record, &why)) {
    if (ssh_shares().stop(record.name)) log_unshared(sink, record, why);
    return;
  }
  log_error(sink, format("%s: sharing one SSH connection for its commands: %s", record.name.c_str(),
                         masked(holder).c_str()));
  trace(sink, "Holding SSH connection", record.name);
}

std::optional<std::string> shared_form(const CommandSink& sink, const ControllerRecord& record,
                                       const std::string& line) {
  if (!ssh_shares().recorded(record.name)) return std::nullopt;
  // A holder that has gone would leave the command to become an upstream
  // itself; it connects on its own instead.
  if (!ssh_shares().running(record.name)) {
    if (ssh_shares().stop(record.name)) {
      log_unshared(sink, record, "the shared SSH connection has ended");
    }
    return std::nullopt;
  }
  const std::size_t at = line.find(record.remote_prefix);
  if (record.remote_prefix.empty() || at == std::string::npos) return std::nullopt;
  return line.substr(0, at) + plink_prefix_with(record.remote_prefix, "-share") +
         line.substr(at + record.remote_prefix.size());
}

bool lost_upstream(const CommandSink& sink, const ControllerRecord& record,
                   std::optional<unsigned long> status) {
  const bool failed = !status || *status != 0;
  bool gone = !ssh_shares().running(record.name);
  // A command cut off with its connection ends before the holder is seen
  // to go: a failure asks whether the upstream still stands.
  if (!gone && failed) {
    std::optional<unsigned long> exists =
        run_for_status(sink, plink_prefix_with(record.remote_prefix, "-shareexists"));
    gone = !exists || *exists != 0;
  }
  if (!gone) return false;
  // Say so once, whatever the command came to; only a failed one runs again.
  if (ssh_shares().stop(record.name)) {
    log_unshared(sink, record, "the shared SSH connection went away");
  }
  return failed;
}

void end_sharing(const ControllerRecord& record) { ssh_shares().stop(record.name); }

void end_all_sharing(const CommandSink& sink) {
  for (unsigned long pid : ssh_shares().end_all()) {
    log_error(sink,
              format("WARNING: The holding SSH client, process %lu, could not be ended", pid));
  }
}

}  // namespace orvex
