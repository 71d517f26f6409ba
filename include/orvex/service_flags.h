// The current controller's licence counts and modes, reloaded each time a phase
// turns to the next controller. legacy_mode starts at 1: it is the stats-mode
// switch that the process runner reads before any controller is loaded.
#pragma once

namespace orvex {

struct ServiceFlags {
  int nfs = 0;
  int cifs = 0;
  int fcp = 0;
  int dafs = 0;
  int iscsi = 0;
  int fennmark = 0;
  int zenthary = 0;
  int hv = 0;
  int cob_brel = 0;
  int nfs_only = 0;
  int processors = 0;
  int a_sis = 0;
  int cluster = 0;
  int legacy_mode = 1;
};

}  // namespace orvex
