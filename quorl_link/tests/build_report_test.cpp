// The build report's seam section: seams that answered, next to the imports
// that are not built.
#include "quorl_link/src/build_report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "quorl_core/src/link/slot.hpp"
#include "quorl_link_abi/src/seam_site.hpp"
#include "tests/support/capture_stderr.hpp"

namespace {

using namespace quorl_link;

// Two units' seam imports of one function; none of them is in the seam table,
// so no boot fills them.
constinit quorl::link::Slot<void()> twice_seam{"Report_SeamTwice"};
constinit quorl::link::Slot<int()> unanswered_seam{"Report_SeamQuiet"};

TEST(BuildReport, TextListsUnbuiltFunctionsThenAnsweredSeams) {
  std::vector<UnbuiltFunction> unbuilt{{"A_Fn", "TODO: A_Fn is not ported", {"a.hpp", "b.hpp"}}};
  std::vector<AnsweredSeam> seams{{"CARDProbe", 1}, {"OSGetTime", 4}};
  EXPECT_EQ(build_report_text(unbuilt, seams),
            "not built: A_Fn (2 imports): TODO: A_Fn is not ported\n"
            "1 game functions are not built yet\n"
            "seam: CARDProbe (1 imports): answered, not built yet\n"
            "seam: OSGetTime (4 imports): answered, not built yet\n"
            "2 seams answered; their functions are not built yet\n");
  EXPECT_EQ(build_report_text({}, {}),
            "0 game functions are not built yet\n"
            "0 seams answered; their functions are not built yet\n");
}

TEST(BuildReport, AnsweredSeamsCountTheirImports) {
  static const quorl_link_abi::SeamSite first{quorl_link_abi::seam_tag<twice_seam>, "unit_a.hpp"};
  static const quorl_link_abi::SeamSite second{quorl_link_abi::seam_tag<twice_seam>, "unit_b.hpp"};
  static const quorl_link_abi::SeamSite quiet{quorl_link_abi::seam_tag<unanswered_seam>, "unit_c.hpp"};
  auto find = [](const std::vector<AnsweredSeam>& list, const std::string& name) {
    return std::find_if(list.begin(), list.end(), [&](const AnsweredSeam& s) { return s.name == name; });
  };
  auto before = answered_seams();
  EXPECT_EQ(find(before, "Report_SeamTwice"), before.end());

  testing::internal::CaptureStderr();
  quorl_link_abi::note_seam_answer("Report_SeamTwice");
  quorl_link_abi::note_seam_answer("Report_SeamTwice");
  quorl_link_abi::note_seam_answer("Report_SeamNoImport");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "seam Report_SeamTwice: not built yet\nseam Report_SeamNoImport: not built yet\n");

  auto after = answered_seams();
  EXPECT_TRUE(std::is_sorted(after.begin(), after.end(),
                             [](const AnsweredSeam& a, const AnsweredSeam& b) { return a.name < b.name; }));
  auto twice = find(after, "Report_SeamTwice");
  ASSERT_NE(twice, after.end());
  EXPECT_EQ(twice->imports, 2u);
  auto none = find(after, "Report_SeamNoImport");
  ASSERT_NE(none, after.end());
  EXPECT_EQ(none->imports, 0u);
  EXPECT_EQ(find(after, "Report_SeamQuiet"), after.end());  // installed but never answered

  std::string text = quorl::test::capture_stderr([] { print_build_report(stderr); });
  EXPECT_NE(text.find("seam: Report_SeamTwice (2 imports): answered, not built yet\n"), std::string::npos) << text;
  EXPECT_NE(text.find(std::to_string(after.size()) + " seams answered; their functions are not built yet\n"),
            std::string::npos);
}

}  // namespace
