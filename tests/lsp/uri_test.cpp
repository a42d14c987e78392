/*
 * Checks the conversion between file paths and file URIs in both directions, with tables of inputs
 * and expected results. One test demands an exact round trip, the other feeds in varied spellings
 * and malformed URIs, where an empty optional means refusal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/uri.hpp"

namespace zymc::lsp {
namespace {

// Paths go out escaped as editors escape them and come back byte for byte.
TEST(FileUri, RoundTripsEveryByteOfAPath) {
  struct Case {
    std::string path;
    std::string uri;
  };
  const std::vector<Case> cases = {
      {"/work/shop/users.zym.md", "file:///work/shop/users.zym.md"},
      {"/my docs/a b.zym.md", "file:///my%20docs/a%20b.zym.md"},
      {"/caf\xC3\xA9/\xE6\x97\xA5.zym.md", "file:///caf%C3%A9/%E6%97%A5.zym.md"},
      {"/odd/#1?x=%+;:@&~.zym.md", "file:///odd/%231%3Fx%3D%25%2B%3B%3A%40%26~.zym.md"},
      {"/raw/\xFF\xFE", "file:///raw/%FF%FE"},  // not UTF-8, kept as bytes
      {"/", "file:///"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_to_file_uri(c.path), c.uri) << c.path;
    // Paths compare element by element, and a trailing "/" adds an empty last element, so "/dir/"
    // would not pass for "/dir".
    EXPECT_EQ(file_uri_to_path(c.uri), std::filesystem::path(c.path)) << c.uri;
  }
}

TEST(FileUri, ReadsTheSpellingsEditorsSend) {
  struct Case {
    std::string uri;
    std::optional<std::string> path;
  };
  // An empty host and localhost in either case mean this machine; another host is refused. So are
  // a cut-off escape, one with non-hex digits, and %00, since a NUL byte would end the path early
  // in system calls.
  const std::vector<Case> cases = {
      {"file:///a%3Ab/c%3ad", "/a:b/c:d"},  // lower-case hex too
      {"file:///a:b", "/a:b"},
      {"FILE:///x", "/x"},
      {"file://localhost/x", "/x"},
      {"file://LocalHost/x", "/x"},
      {"file:/x", "/x"},
      {"file:///dir/", "/dir"},  // roots keep no trailing "/"
      {"file:///dir//", "/dir"},
      {"file:///a/b.zym.md?query#fragment", "/a/b.zym.md"},
      {"untitled:Untitled-1", std::nullopt},
      {"https://example.org/a.zym.md", std::nullopt},
      {"file://server/share/a.zym.md", std::nullopt},
      {"file:relative/a.zym.md", std::nullopt},
      {"file:///a%2", std::nullopt},
      {"file:///a%zz", std::nullopt},
      {"file:///a%00b", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto path = file_uri_to_path(c.uri);
    if (c.path) {
      EXPECT_EQ(path, std::filesystem::path(*c.path)) << c.uri;
    } else {
      EXPECT_FALSE(path) << c.uri;
    }
  }
  EXPECT_FALSE(path_to_file_uri("relative/path"));
  // Both spellings decode to "/a:b c", so they must give one canonical URI.
  EXPECT_EQ(canonical_file_uri("file:///a%3Ab%20c"), canonical_file_uri("file://localhost/a:b c"));
}

}  // namespace
}  // namespace zymc::lsp
