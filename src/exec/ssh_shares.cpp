/*
 * Keeps at most one child process per controller and remembers which controllers were tried and
 * which stopped sharing. A controller goes from hold(), which starts and records the child, to
 * stop() or end_all(), which end it and drop the record. One mutex guards all of this state and is
 * held while the start callback runs, so that callback must not call back into this object.
 */
#include "exec/ssh_shares.h"

#include "orvex/process_state.h"

namespace orvex {

namespace {

// Nothing here writes or logs: a lane that the Ctrl-C handler freezes stops
// at its next write, and must not stop while it holds the lock.
bool end_holder(ChildProcess& child) {
  if (!child.still_active()) return true;
  return platform().end_process_tree(child.pid());
}

}  // namespace

// The caller must hold mutex_, and the iterator is good only until holders_ changes.
std::vector<SshShares::Holder>::iterator SshShares::find(const std::string& controller) {
  for (auto it = holders_.begin(); it != holders_.end(); ++it) {
    if (it->controller == controller) return it;
  }
  return holders_.end();
}

bool SshShares::hold(const std::string& controller, const std::function<ChildStart()>& start,
                     unsigned long* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  *error = 0;
  // The closed test comes first, so a call refused for that reason does not use up the
  // controller's one try; a failed start does.
  if (closed_ || !tried_.insert(controller).second) return false;
  ChildStart started = start();
  if (!started.child) {
    *error = started.error;
    stopped_.insert(controller);
    return false;
  }
  holders_.push_back({controller, std::move(started.child)});
  return true;
}

bool SshShares::recorded(const std::string& controller) {
  std::lock_guard<std::mutex> lock(mutex_);
  return find(controller) != holders_.end();
}

bool SshShares::running(const std::string& controller) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = find(controller);
  return it != holders_.end() && it->child->still_active();
}

bool SshShares::stop(const std::string& controller) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = find(controller);
  if (it != holders_.end()) {
    end_holder(*it->child);
    holders_.erase(it);
  }
  // Marked even when no holder was recorded; after a failed start the mark is already there and
  // this returns false.
  return stopped_.insert(controller).second;
}

std::vector<unsigned long> SshShares::end_all() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  std::vector<unsigned long> left;
  for (Holder& holder : holders_) {
    // The id has to be read before clear() destroys the child objects.
    if (!end_holder(*holder.child)) left.push_back(holder.child->pid());
    stopped_.insert(holder.controller);
  }
  holders_.clear();
  return left;
}

std::vector<unsigned long> SshShares::holder_pids() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<unsigned long> pids;
  for (const Holder& holder : holders_) pids.push_back(holder.child->pid());
  return pids;
}

void SshShares::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  holders_.clear();
  tried_.clear();
  stopped_.clear();
  closed_ = false;
}

SshShares& ssh_shares() { return process_state().ssh_shares.get<SshShares>(); }

}  // namespace orvex
