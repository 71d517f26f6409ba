// The one choice of the dump reader's steps: the vector ones where the
// compiler targets a processor that has them, else the portable ones, which
// every build compiles. ORVEX_PORTABLE_DUMP chooses the portable ones, as
// for a processor without vectors; the tests build and run both.
#pragma once

#include "catalogue/dump_path_portable.h"

#if defined(__SSE2__) && !defined(ORVEX_PORTABLE_DUMP)
#include "catalogue/dump_path_sse2.h"
namespace orvex {
namespace dump_path = dump_sse2;
}  // namespace orvex
#else
namespace orvex {
namespace dump_path = dump_portable;
}  // namespace orvex
#endif

// A second build of the reader's loop for newer processors, chosen when it
// runs (where the processor says it has their instructions). The portable
// build has neither choice.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(ORVEX_PORTABLE_DUMP)
#define ORVEX_DUMP_WIDE_LOOP 1
#else
#define ORVEX_DUMP_WIDE_LOOP 0
#endif

namespace orvex {

// Whether this processor runs the wide loop.
inline bool processor_runs_wide_dump_loop() {
#if ORVEX_DUMP_WIDE_LOOP
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

}  // namespace orvex
