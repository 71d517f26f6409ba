/*
 * Ties each monitor's word and output file to the function that fills it, in one table per kind of
 * host, so that code walking a table needs no platform cases.
 */
#include "host/host_monitors.h"

#include "host/linux_disk_monitor.h"
#include "host/linux_system_monitor.h"
#include "host/logical_disk_monitor.h"
#include "host/system_monitor.h"

namespace orvex {

// word       file                  body
const std::vector<HostMonitor> kHostMonitors = {
    {"system", "system_perfmon.out", run_system_monitor},
    {"ldisk", "ldisk_perfmon.out", run_logical_disk_monitor},
};

const std::vector<HostMonitor> kLinuxHostMonitors = {
    {"system", "system_perfmon.out", run_linux_system_monitor},
    {"ldisk", "ldisk_perfmon.out", run_linux_disk_monitor},
};

}  // namespace orvex
