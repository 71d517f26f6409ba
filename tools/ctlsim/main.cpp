// The controller simulator: plays rsh or plink (by the name it runs under)
// and answers as the simulated controller named by the host.
#include <cstdio>
#include <string>
#include <vector>

#include "auth.h"
#include "client.h"
#include "controller.h"
#include "dispatch.h"
#include "faults.h"
#include "output.h"
#include "sim_os.h"
#include "sim_time.h"
#include "state.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  ctlsim::ClientRequest request;
  std::string error;
  ctlsim::ClientKind kind = ctlsim::client_kind(argc > 0 ? argv[0] : "", args);
  if (!ctlsim::parse_client_args(kind, args, &request, &error)) {
    ctlsim::write_err(error);
    return 1;
  }
  if (request.wants_release) {
    ctlsim::write_out(ctlsim::plink_release_text());
    return 0;
  }
  // No connection is ever shared here: every client makes its own.
  if (request.asks_share) return 1;
  ctlsim::Controller controller;
  if (!ctlsim::find_controller(request.host, &controller)) {
    ctlsim::write_err(ctlsim::unknown_host_message(request));
    return 1;
  }
  ctlsim::record_command_line(controller, ctlsim::os::command_line(argc, argv));
  if (!ctlsim::login_accepted(controller, request)) {
    ctlsim::write_err(ctlsim::refused_login_message(request));
    return 1;
  }
  if (request.holds_only) {
    // A connection kept open for others, until the client is ended; bounded
    // so that a holder nobody ends cannot outlive a test run by much.
    constexpr double kHoldingSeconds = 900;
    ctlsim::sleep_unscaled(kHoldingSeconds);
    return 0;
  }
  ctlsim::record_stdin(controller);
  ctlsim::sleep_unscaled(ctlsim::connect_seconds());
  ctlsim::run_command_string(controller, request.command);
  fflush(stdout);
  return 0;
}
