// How many lines of a controller's license output name each service. The
// controller record keeps them, and the current service flags copy them.
#pragma once

namespace orvex {

struct LicenceCounts {
  int nfs = 0;
  int cifs = 0;
  int fcp = 0;
  int dafs = 0;
  int iscsi = 0;
  int fennmark = 0;
  int zenthary = 0;   // zenthary or tanvel
  int hv = 0;         // hv_valdos_pri or hv_valdos_sec
  int cob_brel = 0;
  int a_sis = 0;
  int cluster = 0;
};

}  // namespace orvex
