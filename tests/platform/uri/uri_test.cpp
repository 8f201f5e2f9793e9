/*
 * Checks how Uri parses, normalises, compares and resolves. Parse brings the many spellings of a
 * URI to one form, with lower-case scheme and host, dot segments removed and the default port
 * dropped. Two renderings come from it: AbsoluteUri is escaped and keeps user info and fragment,
 * while Text leaves those two out and shows valid non-ASCII characters as they are. Comparison and
 * resolution start from parsed values, so a change to the parsing rules can show in several tests.
 */
#include "quon/platform/uri/uri.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Platform::Uri {
namespace {

// An escape is undone only where the meaning stays the same: %7e in the path becomes ~, but %2F
// stays, as it would add a segment, and %26 stays, as it would split the query. A % that starts no
// escape becomes %25.
TEST(UriTest, ParseNormalises) {
  struct {
    std::string_view text, host;
    // Without a port in the text this is the scheme's default, 80, 443 or 21 here, and -1 where
    // the scheme has none, as for foo.
    int port;
    // The two forms differ most in the query: for "a=%41" the first keeps the escape and the
    // second gives "a=A". Bytes that form no valid UTF-8, such as the cut-off %E4%B8 or the
    // surrogate %ed%a0%80, stay escaped in both.
    std::string_view pathAndQuery, textForm;
  } const cases[] = {
      {"HTTP://WWW.Example.COM:80/a/../b/%7e/c d?q=\xE4\xB8\xAD#f", "www.example.com", 80,
       "/b/~/c%20d?q=%E4%B8%AD", "http://www.example.com/b/~/c%20d?q=\xE4\xB8\xAD"},
      {"http://x/a/%2e%2e/b", "x", 80, "/b", "http://x/b"},
      {"http://x/a/%2E%2e/%2e/b/.", "x", 80, "/b/", "http://x/b/"},
      {"http://x/a/b/../../../../c", "x", 80, "/c", "http://x/c"},
      {"http://x/a\\b", "x", 80, "/a/b", "http://x/a/b"},
      {"http:\\\\x.example\\a", "x.example", 80, "/a", "http://x.example/a"},
      {"http://x/a%2Fb.html", "x", 80, "/a%2Fb.html", "http://x/a%2Fb.html"},
      {"http://x/?q=a%26b=c", "x", 80, "/?q=a%26b=c", "http://x/?q=a%26b=c"},
      {"http://x/%41%25%zz%", "x", 80, "/A%25%25zz%25", "http://x/A%25%25zz%25"},
      {"http://x/a b\x01\x7F", "x", 80, "/a%20b%01%7F", "http://x/a%20b%01%7F"},
      {"http://x/\"<>^`{|}", "x", 80, "/%22%3C%3E%5E%60%7B%7C%7D", "http://x/%22%3C%3E%5E%60%7B%7C%7D"},
      {"http://x/a\tb\r\nc", "x", 80, "/abc", "http://x/abc"},
      {"  http://x  ", "x", 80, "/", "http://x/"},
      {"http://x?a", "x", 80, "/?a", "http://x/?a"},
      {"http://x:/", "x", 80, "/", "http://x/"},
      {"https://x:443/", "x", 443, "/", "https://x/"},
      {"https://x:8443/", "x", 8443, "/", "https://x:8443/"},
      {"ftp://x/", "x", 21, "/", "ftp://x/"},
      {"foo://x/a/./b", "x", -1, "/a/b", "foo://x/a/b"},
      {"http://x/?a=%41&b=%c3%a9&c=%E4%B8&d=%ed%a0%80&e=%2F", "x", 80, "/?a=%41&b=%c3%a9&c=%E4%B8&d=%ed%a0%80&e=%2F",
       "http://x/?a=A&b=\xC3\xA9&c=%E4%B8&d=%ed%a0%80&e=%2F"},
      {"http://a@evil.example/", "evil.example", 80, "/", "http://evil.example/"},
      {"http://good.example\\@evil.example/", "good.example", 80, "/@evil.example/",
       "http://good.example/@evil.example/"},
      {"http://b\xC3\xBC" "cher.example/", "xn--bcher-kva.example", 80, "/", "http://xn--bcher-kva.example/"},
      {"http://B\xC3\x9C" "CHER.example/", "xn--bcher-kva.example", 80, "/", "http://xn--bcher-kva.example/"},
      {"http://127.1/", "127.0.0.1", 80, "/", "http://127.0.0.1/"},
      {"http://0x7f000001:8080/", "127.0.0.1", 8080, "/", "http://127.0.0.1:8080/"},
      {"http://[0:0::1]/", "[::1]", 80, "/", "http://[::1]/"},
      {"http://[::FFFF:1.2.3.4]:81/", "[::ffff:1.2.3.4]", 81, "/", "http://[::ffff:1.2.3.4]:81/"},
      {"http://static_files.example/", "static_files.example", 80, "/", "http://static_files.example/"},
      {"mailto:a@b.example", "", -1, "a@b.example", "mailto:a@b.example"},
  };
  for (const auto& c : cases) {
    const Uri uri = Uri::Parse(c.text);
    EXPECT_EQ(uri.Host(), c.host) << c.text;
    EXPECT_EQ(uri.Port(), c.port) << c.text;
    EXPECT_EQ(uri.PathAndQuery(), c.pathAndQuery) << c.text;
    EXPECT_EQ(uri.Text(), c.textForm) << c.text;
  }
}

// Normalising twice changes nothing: the escaped form and the text form
// both parse back to themselves.
TEST(UriTest, NormalisedFormsAreFixedPoints) {
  // The stray % signs and broken sequences matter most here: a rule that escaped an escape again
  // would make the text grow with every parse.
  for (std::string_view text :
       {"HTTP://WWW.Example.COM:80/a/../b/%7e/c d?q=\xE4\xB8\xAD#f", "http://x/%2e%2E/%2F/%25/%zz/%/\xFF\xFE",
        "http://x/a\\b/./c/?q=%41%26%E4%B8%AD%E4%B8#%20", "https://u:p@[::1]:8443/\"<>^`{|}\x7F",
        "http://b\xC3\xBC" "cher.example/\xE4\xB8\xAD?\xE4\xB8\xAD", "mailto:a b@x.example?subject=\xC3\xA9",
        "http://x/%C0%80%ED%A0%80%F0%9F%98%80"}) {
    const Uri uri = Uri::Parse(text);
    EXPECT_EQ(Uri::Parse(uri.AbsoluteUri()).AbsoluteUri(), uri.AbsoluteUri()) << text;
    EXPECT_EQ(Uri::Parse(uri.Text()).Text(), uri.Text()) << text;
    // Text has lost user info and fragment, so the two are compared with EquivalentTo, which
    // ignores both.
    EXPECT_TRUE(Uri::Parse(uri.Text()).EquivalentTo(uri)) << text;
  }
}

TEST(UriTest, Accessors) {
  // The existing escape %2f keeps its lower case, while the space in the fragment gets a new
  // escape.
  const Uri uri = Uri::Parse("HTTPS://User:Pw@Example.COM:8443/a%2fb/c.html?x=1&y#frag ment");
  EXPECT_EQ(uri.Scheme(), "https");
  EXPECT_EQ(uri.UserInfo(), "User:Pw");
  EXPECT_EQ(uri.Host(), "example.com");
  EXPECT_EQ(uri.Port(), 8443);
  EXPECT_FALSE(uri.IsDefaultPort());
  EXPECT_EQ(uri.AbsolutePath(), "/a%2fb/c.html");
  // Query includes its "?" and Fragment its "#"; both are empty when the part is absent.
  EXPECT_EQ(uri.Query(), "?x=1&y");
  EXPECT_EQ(uri.Fragment(), "#frag%20ment");
  // Authority and Origin leave the user info out; AbsoluteUri keeps it.
  EXPECT_EQ(uri.Authority(), "example.com:8443");
  EXPECT_EQ(uri.Origin(), "https://example.com:8443");
  EXPECT_EQ(uri.AbsoluteUri(), "https://User:Pw@example.com:8443/a%2fb/c.html?x=1&y#frag%20ment");
  EXPECT_EQ(uri.Text(), "https://example.com:8443/a%2fb/c.html?x=1&y");
  const Uri plain = Uri::Parse("http://example.com");
  EXPECT_TRUE(plain.IsDefaultPort());
  EXPECT_EQ(plain.Query(), "");
  EXPECT_EQ(plain.Fragment(), "");
  EXPECT_EQ(plain.AbsoluteUri(), "http://example.com/");
  // Without an authority the origin is just the scheme and its colon.
  EXPECT_EQ(Uri::Parse("mailto:a@b.example").Origin(), "mailto:");
  EXPECT_FALSE(Uri::Parse("mailto:a@b.example").HasAuthority());
}

// Hosts compare without regard to case, and port 80 equals no port under http. "a%2Fb" differs
// from "a/b", because an escaped slash separates nothing.
TEST(UriTest, EquivalentToIgnoresUserInfoAndFragment) {
  struct {
    std::string_view a, b;
    bool equivalent;
  } const cases[] = {
      {"http://x/a?b#c", "http://u@X:80/a?b#d", true},
      {"http://x/%7e", "http://x/~", true},
      {"http://x/a%2Fb.html", "http://x/a/b.html", false},
      {"http://x/?q=a%26b=c", "http://x/?q=a&b=c", false},
      {"http://x/", "https://x/", false},
      {"http://x/", "http://x:8080/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Uri::Parse(c.a).EquivalentTo(Uri::Parse(c.b)), c.equivalent) << c.a << " " << c.b;
  }
}

TEST(UriTest, RejectsWhatIsNoAbsoluteUri) {
  // A DNS label may have at most 63 characters, so 64 is the first length to refuse.
  const std::string longLabel(64, 'a');
  const std::string longHost = std::string(250, 'a').insert(100, ".").insert(200, ".");
  for (const std::string& text : std::vector<std::string>{
           "", "/relative", "www.example.com/x", "1http://x/", "http://", "http:///", "http://a b/",
           "http://a%2eb/", "http://a..b/", "http://x./", "http://x:65536/", "http://x:8a/", "http://x:-1/",
           "http://[::1/", "http://[fe80::1%25eth0]/", "http://1.2.3.256/", "http://1.2.3.4.5/",
           "http://" + longLabel + ".example/", "http://" + longHost + "/", "http://ex<ample.com/",
           "http://\xFF/", "http://exa!mple.com/"}) {
    // Both entry points must refuse the same texts, one by throwing and one with an empty result.
    EXPECT_THROW(Uri::Parse(text), UriFormatException) << text;
    EXPECT_FALSE(Uri::TryParse(text).has_value()) << text;
  }
}

TEST(UriTest, ResolveFollowsRfc3986) {
  // RFC 3986 §5.4.1 and §5.4.2, with empty paths written "/" and "http:g"
  // read as browsers read it.
  const Uri base = Uri::Parse("http://a/b/c/d;p?q");
  struct {
    std::string_view reference, result;
  } const cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g/"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http://a/b/c/g"},
      {"\\\\evil.example\\x", "http://evil.example/x"},
      {" g h ", "http://a/b/c/g%20h"},
      {"%2e%2e/g", "http://a/b/g"},
      {"HTTPS://Other.Example/x", "https://other.example/x"},
  };
  // Dots count as segments in the path only, so "g?y/../x" keeps them. A ".." too many stops at
  // the root: "../../../g" gives /g.
  for (const auto& c : cases) EXPECT_EQ(Uri::Resolve(base, c.reference).AbsoluteUri(), c.result) << c.reference;
  // User info and port come from the base along with the host.
  EXPECT_EQ(Uri::Resolve(Uri::Parse("http://u@a:8080/b"), "c").AbsoluteUri(), "http://u@a:8080/c");
  // A mailto base has no hierarchy to resolve a path against, but a bare fragment can still be
  // attached.
  EXPECT_THROW(Uri::Resolve(Uri::Parse("mailto:a@b.example"), "c"), UriFormatException);
  EXPECT_EQ(Uri::Resolve(Uri::Parse("mailto:a@b.example"), "#c").AbsoluteUri(), "mailto:a@b.example#c");
}

// Unlike form decoding, this leaves + alone. It also decodes %2F and bytes that are no valid
// UTF-8, so the result is data and no longer fit to be split as a URI.
TEST(UriTest, UnescapeDataString) {
  struct {
    std::string_view text, unescaped;
  } const cases[] = {
      {"a%2Fb%20c+d", "a/b c+d"}, {"%E4%B8%AD", "\xE4\xB8\xAD"}, {"%zz%4%", "%zz%4%"}, {"%ff", "\xFF"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Uri::UnescapeDataString(c.text), c.unescaped) << c.text;
}

TEST(UriTest, NormalizeHost) {
  EXPECT_EQ(Uri::NormalizeHost("WWW.Example.COM"), "www.example.com");
  EXPECT_EQ(Uri::NormalizeHost("b\xC3\xBC" "cher.example"), "xn--bcher-kva.example");
  EXPECT_EQ(Uri::NormalizeHost("[::1]"), "[::1]");
  // The leading zero marks an octal part, so 010 is 8.
  EXPECT_EQ(Uri::NormalizeHost("010.0.0.1"), "8.0.0.1");  // octal, as resolvers read it
  // Only a bare host is taken: one with a port gives an empty result and is not cut at the colon.
  EXPECT_EQ(Uri::NormalizeHost("evil.example:80"), std::nullopt);
  EXPECT_EQ(Uri::NormalizeHost(""), std::nullopt);
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Uri
