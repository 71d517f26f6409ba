#include "core/calling_sink.h"

#include "core/lane_output.h"
#include "orvex/process_state.h"

namespace orvex {

namespace {
thread_local CommandSink* t_sink = nullptr;
}  // namespace

CommandSink& calling_sink() {
  if (t_sink != nullptr) return *t_sink;
  return process_state().run_output;
}

SinkScope::SinkScope(CommandSink& sink) : previous_(t_sink) { t_sink = &sink; }

SinkScope::~SinkScope() { t_sink = previous_; }

ChildStreams child_streams(const CommandSink& sink) {
  if (sink.lane() != nullptr) return sink.lane()->child_streams();
  return {};
}

}  // namespace orvex
