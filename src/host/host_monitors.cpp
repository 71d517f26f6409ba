/*
 * Hands the worker and the installed platform to the chosen monitor, and returns when that monitor
 * does.
 */
#include "host/host_monitors.h"

#include "host/logical_disk_monitor.h"
#include "host/system_monitor.h"

namespace orvex {

void run_host_monitor(HostMonitor monitor, BackgroundWorker& worker) {
  switch (monitor) {
    case HostMonitor::system:
      run_system_monitor(worker, platform());
      return;
    case HostMonitor::ldisk:
      run_logical_disk_monitor(worker, platform());
      return;
  }
}

}  // namespace orvex
