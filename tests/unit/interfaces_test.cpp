/*
 * Pins down how vif names are picked out of `vif status` output. The first tests hand lines
 * straight to vif_names_from_status; the fixture tests script the controller's answer, run
 * discover_interfaces and look at the vif_names it leaves in the record.
 */
#include "discovery/interfaces.h"

#include "orvex/limits.h"
#include "core/output.h"
#include "support/scripted_controller.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using test::CoreTest;
using test::ScriptedController;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// vif1 is dropped for the "default:" later in its line, while vif2 survives because the blanks
// around its name are trimmed. The entries from vif/3 to v&6 fail on the name itself, vif7 on the
// missing "VIF Type".
TEST(InterfaceNames, NameBeforeTheFirstColonOfVifTypeLines) {
  std::vector<std::string> lines = {
      "vif0: VIF Type: multi_mode\n",
      "default: VIF Type: none\n",   // the default entry
      "vif1: VIF Type: single_mode, default: e0a\n",
      "e0a: flags=up mtu 1500\n",
      "  vif2 : VIF Type: lacp\r\n",
      "vif/3: VIF Type: multi\n",
      "..: VIF Type: multi\n",
      "v*4: VIF Type: multi\n",
      "v 5: VIF Type: multi\n",
      "v&6: VIF Type: multi\n",
      "VIF Type without colon\n",
      "vif7: Type: multi\n",
      "vif8: VIF Type: multi\n",
  };
  EXPECT_THAT(vif_names_from_status(lines), ElementsAre("vif0", "vif2", "vif8"));
}

TEST(InterfaceNames, ListStopsAtItsLimit) {
  std::vector<std::string> lines;
  for (int i = 0; i < 120; ++i) lines.push_back(format("vif%d: VIF Type: multi\n", i));
  std::vector<std::string> names = vif_names_from_status(lines);
  ASSERT_EQ(names.size(), limits::kInterfaces);
  // The first names win: of vif0 to vif119, the last 20 are dropped.
  EXPECT_EQ(names.back(), "vif99");
}

class InterfaceDiscoverTest : public CoreTest {
 protected:
  ScriptedController controller_{fake()};
};

TEST_F(InterfaceDiscoverTest, FillsTheListFromVifStatus) {
  ControllerRecord& record = add_controller("filer1");
  controller_.set("vif status", "vif0: VIF Type: multi\n\tup\nvif1: VIF Type: single\n");
  settings_to_set().debug = 1;
  testing::internal::CaptureStderr();
  // False goes with a filled list here, so it does not signal failure.
  EXPECT_FALSE(discover_interfaces(test::run_sink(), record));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(controller_.asked, ElementsAre("vif status"));
  EXPECT_THAT(record.vif_names, ElementsAre("vif0", "vif1"));
  EXPECT_EQ(err, "DEBUG: Locating vifs\nDEBUG: VIF: vif0\nDEBUG: VIF: vif1\n");
}

TEST_F(InterfaceDiscoverTest, UnknownCommandGivesNoInterfaces) {
  ControllerRecord& record = add_controller("filer1");
  // The old name shows that the list is replaced, not appended to.
  record.vif_names = {"stale"};
  // The controller prints nothing on standard output.
  EXPECT_FALSE(discover_interfaces(test::run_sink(), record));
  EXPECT_THAT(record.vif_names, IsEmpty());
}

}  // namespace
}  // namespace orvex
