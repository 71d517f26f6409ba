// Whole command sequences of both catalogues for representative releases,
// compared with expected files that were derived from the catalogue tables
// independently of this code. On a difference the actual sequence is written
// into the working directory (the build tree under ctest) for inspection.
#include <fstream>
#include <sstream>
#include <string>

#include "catalogue/poststats_catalogue.h"
#include "catalogue/prestats_catalogue.h"
#include "support/catalogue_recorder.h"

namespace orvex {
namespace {

std::string golden_folder() {
  std::string here = __FILE__;
  return here.substr(0, here.find_last_of('/') + 1) + "golden/";
}

struct GoldenCase {
  const char* release;        // label without "VALDOS"; empty for the bare label
  const char* licences;       // "rich": every count 1; "counts2": fennmark, tanvel, hv at 2
};

void PrintTo(const GoldenCase& c, std::ostream* os) {
  *os << c.licences << " VALDOS" << c.release;
}

// The first line where two texts part, numbered from 1, with both versions.
std::string first_difference(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected), a(actual);
  std::string le, la;
  for (int line = 1;; ++line) {
    bool more_e = static_cast<bool>(std::getline(e, le));
    bool more_a = static_cast<bool>(std::getline(a, la));
    if (!more_e && !more_a) return "";
    if (!more_e) le = "<end>";
    if (!more_a) la = "<end>";
    if (le != la || !more_e || !more_a) {
      return "line " + std::to_string(line) + ": expected " + le + ", actual " + la;
    }
  }
}

class CatalogueGoldenTest : public test::CatalogueRecorder,
                            public ::testing::WithParamInterface<GoldenCase> {
 protected:
  void prepare() {
    const GoldenCase& c = GetParam();
    ControllerRecord& record = rich_controller(std::string("VALDOS") + c.release);
    // The stats switches that release identification gives these labels.
    std::string label = c.release;
    int all_objects = label == "7.2.3" || label == "7.3";
    process_state().service_flags.legacy_mode = all_objects ? 0 : 1;
    record.vkx_rebuild = all_objects ? 0 : 1;
    record.safe_volumes = {"vol0", "vol1"};
    if (std::string(c.licences) == "counts2") {
      ServiceFlags& f = process_state().service_flags;
      f.fennmark = f.zenthary = f.hv = 2;
    }
  }

  std::string observed() const {
    std::string out;
    for (const Command& c : commands) out += "[" + c.label + "] \"" + c.text + "\"\n";
    for (const std::string& t : process_state().tanvel_lists.config) {
      out += "[tanvel configuration list] \"" + t + "\"\n";
    }
    for (const std::string& t : process_state().tanvel_lists.perf) {
      out += "[tanvel performance list] \"" + t + "\"\n";
    }
    return out;
  }

  void compare(const std::string& phase) {
    const GoldenCase& c = GetParam();
    std::string name = phase + "_" + c.licences + "_" + (*c.release ? c.release : "VALDOS") +
                       ".txt";
    std::string expected = test::read_file(golden_folder() + name);
    ASSERT_FALSE(expected.empty()) << "missing " << golden_folder() << name;
    std::string actual = observed();
    if (actual != expected) {
      std::ofstream(name + ".actual", std::ios::binary) << actual;
      ADD_FAILURE() << name << " differs at " << first_difference(expected, actual)
                    << "; actual sequence written to " << name << ".actual";
    }
  }
};

TEST_P(CatalogueGoldenTest, Prestats) {
  prepare();
  EXPECT_FALSE(run_prestats_catalogue(test::current_target()));
  compare("prestats");
}

TEST_P(CatalogueGoldenTest, Poststats) {
  prepare();
  EXPECT_FALSE(run_poststats_catalogue(test::current_target()));
  compare("poststats");
}

INSTANTIATE_TEST_SUITE_P(
    CatalogueGolden, CatalogueGoldenTest,
    ::testing::Values(GoldenCase{"6.5", "rich"}, GoldenCase{"7.0.2", "rich"},
                      GoldenCase{"7.1.2", "rich"}, GoldenCase{"7.2.1", "rich"},
                      GoldenCase{"7.2.3", "rich"}, GoldenCase{"7.3", "rich"},
                      GoldenCase{"", "rich"}, GoldenCase{"6.5", "counts2"},
                      GoldenCase{"7.2.1", "counts2"}),
    [](const auto& info) {
      std::string name = std::string(info.param.licences) + "_" +
                         (*info.param.release ? info.param.release : "VALDOS");
      for (char& ch : name) {
        if (ch == '.') ch = '_';
      }
      return name;
    });

}  // namespace
}  // namespace orvex
