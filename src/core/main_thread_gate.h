// A point the main thread passes before each child start: once another
// thread owns the run, the gate keeps the main thread there for good.
#pragma once

namespace orvex {

using Gate = void (*)();

// The gate to pass from now on; null for none.
void install_gate(Gate gate);
void pass_gate();

}  // namespace orvex
