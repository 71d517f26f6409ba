// Ctrl-C, the console's other ending events and the end-of-run clean-ups:
// the report still gets the interrupted iteration's poststats and the error
// log, and the run ends its own processes, nobody else's.
#pragma once

#include <string>

#include "orvex/command_sink.h"
#include "platform/platform.h"

namespace orvex {

// How a console event ends the run: whole as Ctrl-C (poststats when it
// falls into the sampling wait); hurried when the system ends us within
// seconds (close, logoff, shutdown): no poststats, the run's processes and
// the password file first; none for an event we do not know.
enum class ConsoleEnding { none, whole, hurried };
ConsoleEnding console_ending(ConsoleEvent event);

// Registered at start-up: handles an event that ends the run, then ends the
// process with the status of a program ended by Ctrl-C. True for a repeated
// event while the first is still being handled; false, for the system's
// default handling, for an unknown event.
bool console_control_handler(ConsoleEvent event);
// The handler's work without the end: false once an event has been handled
// (or for an unknown one), true for a repeated one.
bool handle_console_event(ConsoleEvent event);

// Terminates every process whose module base name begins with the name;
// returns the id of the last one terminated, or 0.
unsigned long kill_processes_by_name(const std::string& name);

// The remote-shell client's module name: plink with -S, else rsh, as the
// dialect spells them.
std::string client_module();

// Ends the program with every process it started; does not return.
[[noreturn]] void kill_own_process_tree(const CommandSink& sink);

// On the main thread or a lane, working for the sink, once the handler has
// taken over the run, waits until the process ends: the two must not run
// phases at the same time.
void hold_if_interrupted(const CommandSink& sink);
// The gate's test: true for a sink and thread that hold_if_interrupted would
// hold.
bool held_when_interrupted(const CommandSink& sink);

}  // namespace orvex
