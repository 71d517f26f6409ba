// Runs the collected tanvel templates once in every tanvel of a controller,
// TLNAME and TLPATH replaced, under banners naming the tanvel.
#pragma once

#include <string>

#include "core/run_end.h"
#include "orvex/process_state.h"

namespace orvex {

// "<controller>:[TL]:<tanvel>", cut at limits::kTanvelTag characters.
std::string tanvel_tag(const std::string& controller, const std::string& tanvel);

// A template with every TLNAME replaced by the name and every TLPATH by the
// path, in one pass: inserted text is never searched again. Cut at 1023.
std::string expand_tanvel_template(const std::string& text, const std::string& name,
                                   const std::string& path);

// For each tanvel of the controller: BEGIN banner, "Tanvel: NAME" unless
// quiet, the configuration list under "CONFIG <tag> <phase>", the
// performance list under "PERF <tag> <phase>", END banner. Nothing at all
// for a controller without tanvels. phase is "PRESTATS" or "POSTSTATS".
// All of it goes where the sink's text goes, under the sink's label.
MaybeEnd run_tanvel_commands(CommandSink& sink, const ControllerRecord& controller,
                             const TanvelCommandLists& lists, const std::string& phase);

}  // namespace orvex
