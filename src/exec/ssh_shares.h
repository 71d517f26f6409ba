// The plink clients that hold one SSH connection open per controller for
// its foreground commands to share, and whether each controller still
// shares. The only way to those records; every member takes the lock.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace orvex {

class SshShares {
 public:
  // Starts a controller's holder with `start` and records it, the start and
  // the record in one step against end_all(): either end_all() ends the
  // holder or none starts. False, with nothing recorded, when the shares are
  // closed, the controller already had its chance, or the start failed
  // (*error: the system's code then, 0 when closed).
  bool hold(const std::string& controller, const std::function<ChildStart()>& start,
            unsigned long* error);
  // A holder is recorded for the controller (it may have ended since).
  bool recorded(const std::string& controller);
  // The controller's holder is recorded and still running.
  bool running(const std::string& controller);
  // Ends the controller's holder with its tree and leaves its commands
  // unshared for the rest of the run. True only the first time sharing
  // stops for it, so that the reason is logged once.
  bool stop(const std::string& controller);
  // Ends every holder with its tree and refuses new ones: every way out of
  // the run calls it. The ids of the holders that could not be ended.
  std::vector<unsigned long> end_all();
  // The ids of the holders now recorded, in start order.
  std::vector<unsigned long> holder_pids();
  // Nothing recorded, open: for a test that reaches one controller twice in
  // one run. A new run gets a fresh record with the process state.
  void reset();

 private:
  struct Holder {
    std::string controller;
    std::unique_ptr<ChildProcess> child;
  };
  std::vector<Holder>::iterator find(const std::string& controller);

  std::mutex mutex_;
  std::vector<Holder> holders_;       // under mutex_
  std::set<std::string> tried_;       // controllers that had a holder started or refused
  std::set<std::string> stopped_;     // controllers that share no more
  bool closed_ = false;
};

// The run's one record, kept with the process state: a fresh state has
// nothing recorded and is open.
SshShares& ssh_shares();

}  // namespace orvex
