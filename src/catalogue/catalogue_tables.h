// The four static tables, each defined in its phase's table file.
#pragma once

#include <vector>

#include "catalogue/catalogue_table.h"

namespace orvex {

const std::vector<CatalogueRow>& prestats_rows();
const std::vector<GroupOrderRow>& prestats_group_order();
const std::vector<CatalogueRow>& poststats_rows();
const std::vector<GroupOrderRow>& poststats_group_order();

}  // namespace orvex
