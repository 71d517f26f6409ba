// Where a command's text goes and what it runs under: its report and
// progress text, its error-log lines, the section label of its banners, its
// controller's service flags and the prefix of its scratch files. The main
// run has one, in the process state; each lane has its own, over the lane's
// files; background threads write to the main run's. Every writer, the
// command forms and the process runner among them, is handed one: none is
// found from the calling thread.
#pragma once

#include <string>

#include "orvex/service_flags.h"

namespace orvex {

// A lane's own files and children; defined by the core floor.
class LaneOutput;

class CommandSink {
 public:
  // lane: null for the process's own streams. The strings and flags are
  // the owner's and outlive the sink.
  CommandSink(LaneOutput* lane, const std::string& error_log, const std::string& scratch_prefix,
              const ServiceFlags& flags)
      : lane_(lane), error_log_(&error_log), scratch_prefix_(&scratch_prefix), flags_(&flags) {}

  // The lane whose files take the text and whose children the command's
  // are; null on the main run.
  LaneOutput* lane() const { return lane_; }
  // The error log a command's errors go to.
  const std::string& error_log() const { return *error_log_; }
  // Where a capture's scratch files go: a folder ending in a backslash, or
  // a folder and the start of a name.
  const std::string& scratch_prefix() const { return *scratch_prefix_; }
  const ServiceFlags& service_flags() const { return *flags_; }
  // The banner label of the running command group.
  const std::string& section_label() const { return section_label_; }
  void set_section_label(std::string label) { section_label_ = std::move(label); }

 private:
  LaneOutput* lane_;
  const std::string* error_log_;
  const std::string* scratch_prefix_;
  const ServiceFlags* flags_;
  std::string section_label_;
};

}  // namespace orvex
