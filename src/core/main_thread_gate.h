// A point the main thread and the lanes pass before each child start and
// write: once another thread owns the run, the gate keeps them there for
// good. A frozen lane is kept there whatever the gate says.
#pragma once

namespace orvex {

using Gate = void (*)();

// The gate to pass from now on; null for none.
void install_gate(Gate gate);
void pass_gate();

}  // namespace orvex
