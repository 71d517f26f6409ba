// Who may log in to a simulated controller.
#pragma once

#include "client.h"
#include "controller.h"

namespace ctlsim {

// True when the controller's "users" and "key" files let the client in:
// the login must be listed; a key file offered by plink must match the
// controller's "key" (by its path or by its content) and then suffices;
// otherwise a listed password must be given exactly. A controller without a
// "users" file admits "root" without a password.
bool login_accepted(const Controller& controller, const ClientRequest& request);

}  // namespace ctlsim
