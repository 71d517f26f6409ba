// What hardware and configuration a simulated controller has, as far as
// its sampling answers need it: taken from the same files that discovery
// reads, so that the samplers agree with them.
#pragma once

#include <string>
#include <vector>

#include "controller.h"

namespace ctlsim {

// The number after "Processors:" in answers\sysconfig; 2 without one.
int processor_count(const Controller& controller);

// The LUN paths of the "luns" file, one a line; /vol/vol1/lun0 without it.
std::vector<std::string> lun_paths(const Controller& controller);

// The controller's disks, in RAID group order ("0a.16" ...).
std::vector<std::string> disk_names();

// The volumes of answers\registry walk options.vols (the word after
// "options.vols.", when made of letters, digits and "_"); vol0 without any.
std::vector<std::string> volume_names(const Controller& controller);

// The interfaces of answers\vif status (the name before the first colon of
// each line that holds "VIF Type"); known_vif is true for every name when
// that file is missing.
bool known_vif(const Controller& controller, const std::string& name);

}  // namespace ctlsim
