#include "site_credentials.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Web::Management::SiteCredentials {
namespace {

// Well formed: exactly two parts at "|" (either may be empty). Shown: the
// id, "|" and the mask; anything else only the mask; nothing for none.
TEST(SiteCredentialsTest, ShownWithoutThePassword) {
  struct {
    const char* stored;
    bool wellFormed;
    const char* shown;
  } const cases[] = {
      {"4711|s3cret", true, "4711|********"}, {"4711|", true, "4711|********"}, {"|s3cret", true, "|********"},
      {"4711", false, "********"},            {"1|2|3", false, "********"},     {"", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WellFormed(c.stored), c.wellFormed) << c.stored;
    EXPECT_EQ(Masked(c.stored), c.shown) << c.stored;
  }
}

TEST(SiteCredentialsTest, OnlyTheMaskAsShownKeepsTheStoredAccount) {
  struct {
    const char* posted;
    const char* stored;
    const char* kept;
  } const cases[] = {
      {"4711|********", "4711|s3cret", "4711|s3cret"},
      {"4712|********", "4711|s3cret", "4712|********"},  // another id: taken as typed
      {"4711|other", "4711|s3cret", "4711|other"},
      {"", "4711|s3cret", ""},                            // empty removes the account
      {"********", "legacy", "legacy"},                   // a stored text of one part, shown as the mask
      {"1|********", "", "1|********"},
  };
  for (const auto& c : cases) EXPECT_EQ(Posted(c.posted, c.stored), c.kept) << c.posted << " over " << c.stored;
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Management::SiteCredentials
