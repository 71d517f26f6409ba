/*
 * Names a Group through the macro list that also makes the enumerators, keeping both in step.
 */
#include "catalogue/catalogue_table.h"

namespace orvex {

const char* group_name(Group group) {
  switch (group) {
#define ORVEX_GROUP_NAME(name) \
  case Group::name:            \
    return #name;
    ORVEX_CATALOGUE_GROUPS(ORVEX_GROUP_NAME)
#undef ORVEX_GROUP_NAME
  }
  return "?";
}

}  // namespace orvex
