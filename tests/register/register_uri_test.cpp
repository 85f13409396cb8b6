#include "register/register_uri.h"

#include <gtest/gtest.h>

namespace Tests::Register {
namespace {

struct Good {
  const char* name;
  const char* uri;
  const char* host;
  int port;
  const char* user;
  const char* database;
  const char* shown;
};

class RegisterUriGood : public ::testing::TestWithParam<Good> {};

TEST_P(RegisterUriGood, GivesTheDriverItsParts) {
  const Good& g = GetParam();
  const ::Register::ParsedUri parsed = ::Register::ParseRegisterUri(g.uri);
  ASSERT_TRUE(parsed.uri) << parsed.error;
  EXPECT_EQ(parsed.uri->host, g.host);
  EXPECT_EQ(parsed.uri->port, g.port);
  EXPECT_EQ(parsed.uri->user, g.user);
  EXPECT_EQ(parsed.uri->database, g.database);
  EXPECT_EQ(parsed.uri->shown, g.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterUriGood,
    ::testing::Values(Good{"tcp", "postgresql://line@db.factory:5433/checks", "db.factory", 5433, "line", "checks",
                           "postgresql://line@db.factory:5433/checks"},
                      Good{"short_scheme", "postgres://line@db/checks", "db", -1, "line", "checks",
                           "postgres://line@db/checks"},
                      // A Unix socket: the folder comes in the query, and wins over the empty host.
                      Good{"socket", "postgresql:///checks?host=/run/vtk%20db&user=line", "/run/vtk db", -1, "line",
                           "checks", "postgresql:///checks?host=/run/vtk db"},
                      Good{"encoded_user", "postgresql://%D1%81%D1%82%D0%B5%D0%BD%D0%B4@db/%D0%B6", "db", -1, "стенд",
                           "ж", "postgresql://стенд@db/ж"},
                      Good{"defaults", "postgresql://", "", -1, "", "", "postgresql://"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegisterUri, OtherQueryKeysGoToTheDriverAsOptions) {
  const auto parsed = ::Register::ParseRegisterUri("postgresql://db/c?sslmode=require&application_name=st%201");
  ASSERT_TRUE(parsed.uri);
  using Option = std::pair<std::string, std::string>;
  EXPECT_EQ(parsed.uri->options, (std::vector<Option>{{"sslmode", "require"}, {"application_name", "st 1"}}));
  // Options may say more than a message needs.
  EXPECT_EQ(parsed.uri->shown, "postgresql://db/c");
}

TEST(RegisterUri, RefusesWhatLibpqWouldNotTakeOrAPassword) {
  for (const char* bad : {"", "db.factory/checks", "mysql://line@db/checks", "postgresql://line@db:99999/c",
                          "postgresql://[::1/c", "postgresql://db/c/d", "postgresql://db/c?nonsense=1",
                          "postgresql://db/c?port=x", "postgresql://db/c?sslmode=", "postgresql://db/c#frag",
                          "postgresql://line:secret@db/c", "postgresql://db/c?password=secret"}) {
    const auto parsed = ::Register::ParseRegisterUri(bad);
    EXPECT_FALSE(parsed.uri) << bad;
    EXPECT_FALSE(parsed.error.empty()) << bad;
    EXPECT_EQ(parsed.error.find("secret"), std::string::npos) << parsed.error;
  }
}

}  // namespace
}  // namespace Tests::Register
