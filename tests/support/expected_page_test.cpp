// The checks of a run's page against the page of its input: they hold for
// the page itself and its starts, fail one byte off, and say where.
#include "support/expected_page.h"

#include <gtest/gtest.h>

#include <string>

#include "support/corpus.h"

namespace feldor::testing_support {
namespace {

// The page computed in the test process is the one the worked example
// must give, byte for byte.
TEST(ExpectedPageTest, OfTheWorkedExampleIsItsExpectedPage) {
  EXPECT_TRUE(isPageOf(workedExamplePage(), workedExampleInput()));
}

TEST(ExpectedPageTest, HoldsForThePageAndItsStartsOnly) {
  const std::string input = workedExampleInput();
  const std::string page = pageOf(input);
  ASSERT_GT(page.size(), 200u);

  std::string changed = page;
  changed[150] = '#';
  const testing::AssertionResult whole = isPageOf(changed, input);
  EXPECT_FALSE(whole);
  EXPECT_NE(std::string(whole.message()).find("they part at byte 150"),
            std::string::npos)
      << whole.message();
  EXPECT_FALSE(isPageOf(page.substr(0, page.size() - 1), input));
  EXPECT_FALSE(isPageOf(page + "\r\n", input));

  EXPECT_TRUE(isPagePrefixOf(page.substr(0, 100), input, 100));
  EXPECT_FALSE(isPagePrefixOf(page.substr(0, 100), input, 101));
  EXPECT_FALSE(isPagePrefixOf(page.substr(0, 101), input, 100));
  EXPECT_FALSE(isPagePrefixOf(page, input, page.size() + 1));
  EXPECT_TRUE(isPagePrefixOf(page, input, page.size()));

  EXPECT_TRUE(isPagePrefixOf(page.substr(0, 1), input));
  EXPECT_TRUE(isPagePrefixOf(page, input));
  EXPECT_FALSE(isPagePrefixOf("", input)) << "an empty page is no start";
  EXPECT_FALSE(isPagePrefixOf(page + "x", input));
  EXPECT_FALSE(isPagePrefixOf(changed.substr(0, 200), input));
}

}  // namespace
}  // namespace feldor::testing_support
