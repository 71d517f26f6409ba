/*
 * Table-driven checks of the strings accepted as controller names, the folder name each accepted
 * one maps to, and which spellings land in the same folder. The first test pairs acceptance with
 * the exact folder text; the second compares spellings without regard to case.
 */
#include "exec/controller_names.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex {
namespace {

// Each name: whether it is taken, and the folder it gets when it is.
TEST(ControllerNames, TakenNamesAndTheirFolders) {
  // The folder keeps the name's case, drops trailing dots and turns each colon into an underscore,
  // so "2001:db8::5" gives "2001_db8__5". Windows device names get a leading underscore, even
  // before a suffix ("NUL.lab") or once a dot is dropped ("lpt9."); "com10" and "console" are not
  // reserved and stay as they are.
  struct Case {
    const char* name;
    bool taken;
    const char* folder;
  } cases[] = {
      {"filer1", true, "filer1"},
      {"Filer-2.lab_b.example.com", true, "Filer-2.lab_b.example.com"},
      {"10.0.0.5", true, "10.0.0.5"},
      {"c1.", true, "c1"},
      {"c1...", true, "c1"},
      {"2001:db8::5", true, "2001_db8__5"},
      {"::1", true, "__1"},
      {"::", true, "__"},
      {"fe80::", true, "fe80__"},
      {"1:2:3:4:5:6:7:8", true, "1_2_3_4_5_6_7_8"},
      {"1:2:3:4:5:6::8", true, "1_2_3_4_5_6__8"},
      {"::ffff:192.0.2.1", true, "__ffff_192.0.2.1"},
      {"1:2:3:4:5:6:192.0.2.1", true, "1_2_3_4_5_6_192.0.2.1"},
      {"con", true, "_con"},
      {"NUL.lab", true, "_NUL.lab"},
      {"com1", true, "_com1"},
      {"lpt9.", true, "_lpt9"},
      {"com10", true, "com10"},
      {"console", true, "console"},
      {"", false, ""},
      {"-c1", false, ""},
      {"_c1", false, ""},
      {".", false, ""},
      {"c 1", false, ""},
      {"c1&x", false, ""},
      {"c1\"", false, ""},
      {"c%1", false, ""},
      {"c1/x", false, ""},
      {"c1\\x", false, ""},
      {"c1\t", false, ""},
      {"c1:22", false, ""},
      {":1", false, ""},
      {"1:", false, ""},
      {"1:::2", false, ""},
      {"1::2::3", false, ""},
      {"1:2:3:4:5:6:7", false, ""},
      {"1:2:3:4:5:6:7:8:9", false, ""},
      {"1:2:3:4:5:6:7::8", false, ""},
      {"1:2:3:4:5:6:7:192.0.2.1", false, ""},
      {"12345::1", false, ""},
      {"g::1", false, ""},
      {"::192.0.2", false, ""},
      {"192.0.2.1::", false, ""},
      {"fe80::1%1", false, ""},
      {"[::1]", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.name + "'");
    EXPECT_EQ(is_controller_name(c.name), c.taken);
    // A refused name's empty folder is a filler and is not compared.
    if (c.taken) {
      EXPECT_EQ(controller_folder_name(c.name), c.folder);
    }
  }
}

TEST(ControllerNames, OneFolderForNamesTheHostDoesNotTellApart) {
  // Either side may already be a folder's spelling: "con" maps to "_con", which matches "_CON"
  // once case is ignored.
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"c1", "C1", true},          {"c1", "c1.", true},        {"FILER.lab", "filer.LAB..", true},
      {"2001:db8::5", "2001_DB8__5", true}, {"con", "_CON", true}, {"c1", "c10", false},
      {"c1", "c1.lab", false},     {"::1", "::2", false},      {"con", "con.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(same_controller_folder(c.a, c.b), c.same);
    // Swapped, because the answer must not depend on which side holds the folder's spelling.
    EXPECT_EQ(same_controller_folder(c.b, c.a), c.same);
  }
}

}  // namespace
}  // namespace orvex
