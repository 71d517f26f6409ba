// The sink of the calling thread, for what every floor writes without being
// handed a sink: report(), progress() and log_error(). A lane's thread runs
// under its lane's sink while a SinkScope lives; every other thread writes
// to the main run's.
#pragma once

#include "orvex/command_sink.h"
#include "platform/platform.h"

namespace orvex {

CommandSink& calling_sink();

// The sink of the calling thread while the scope lives.
class SinkScope {
 public:
  explicit SinkScope(CommandSink& sink);
  ~SinkScope();
  SinkScope(const SinkScope&) = delete;
  SinkScope& operator=(const SinkScope&) = delete;

 private:
  CommandSink* previous_;
};

// Where a child started for the sink writes: the lane's files, or our own
// streams.
ChildStreams child_streams(const CommandSink& sink);

}  // namespace orvex
