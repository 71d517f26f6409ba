// How the fake platform's threads behave, chosen per start by the test.
#pragma once

#include <cstddef>

namespace orvex {

struct ThreadScript {
  enum class Start {
    run,      // the body runs at once on a real thread of its own
    held,     // a real thread waits for the test's release_thread or end_thread
    hang,     // the body never runs; active until terminated
    refused,  // start_thread returns null and the body never runs
  };
  Start start = Start::run;
  bool exit_code_unreadable = false;  // exit_code() never answers
  bool terminate_fails = false;       // terminate() answers false, nothing changes
};

// The fake's own record of one thread; defined beside its implementation.
struct FakeThreadModel;

}  // namespace orvex
