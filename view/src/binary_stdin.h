// Standard input as raw bytes: CR LF and stray control bytes must reach the
// reader unchanged on every platform.
#pragma once

namespace orvex_view {

void make_stdin_binary();

}  // namespace orvex_view
