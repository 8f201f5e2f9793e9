/*
 * Checks three parts of the web layer with GoogleTest: multipart parsing, changing a session's id,
 * and the page cycle from first GET through signed postback. The page test runs a small counter
 * page against a one-line template whose output is key=value text, so rendered values can be read
 * back without HTML parsing. Its GET comes first, because the state, token and session id it
 * yields are what later POSTs must send back. Refusals surface as HttpError, and the tables of bad
 * input compare its status.
 */
#include "quon/platform/web/page.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "quon/platform/web/http_error.hpp"
#include "quon/platform/web/multipart_form.hpp"
#include "quon/platform/web/session.hpp"
#include "quon/testing/temp_dir.hpp"

namespace Quon::Plenthor::Platform::Web {
namespace {

TEST(MultipartFormTest, FieldsAndFilesFromAnRfc7578Body) {
  // 9216 bytes, more than the 9000-byte header that a later test expects to be refused with 413
  // under the same default limits: part content is not bound by the header limit.
  const std::string text(9 * 1024, 'x');
  const std::string body =
      "preamble\r\n--AaB03x\r\n"
      "Content-Disposition: form-data; name=\"note\"\r\n\r\n" + text + "\r\n"
      "--AaB03x\r\n"
      "Content-Disposition: form-data; name=\"empty\"\r\n\r\n\r\n"
      "--AaB03x\r\n"
      "Content-Disposition: form-data; name=\"pics\"; filename=\"a \\\"b\\\".txt\"\r\n"
      "Content-Type: text/plain\r\n\r\n"
      "line1\r\nline2 --AaB03 not a boundary\r\n"
      "--AaB03x--\r\nepilogue";
  const MultipartForm form = MultipartForm::Parse(body, "AaB03x");
  ASSERT_EQ(form.Fields.size(), 2u);
  EXPECT_EQ(form.Fields[0], NameValue("note", text));
  EXPECT_EQ(form.Fields[1], NameValue("empty", ""));
  ASSERT_EQ(form.Files.size(), 1u);
  // The part lands in Files because of its filename parameter; the two parts without one became
  // Fields, even the one with an empty value.
  EXPECT_EQ(form.Files[0].FieldName, "pics");
  EXPECT_EQ(form.Files[0].FileName, "a \"b\".txt");
  EXPECT_EQ(form.Files[0].ContentType, "text/plain");
  // The CRLF before a delimiter belongs to the delimiter, so the content ends at "boundary" while
  // its inner CRLF stays. "--AaB03" in mid-line is neither at a line start nor the full boundary.
  EXPECT_EQ(form.Files[0].Content, "line1\r\nline2 --AaB03 not a boundary");
}

TEST(MultipartFormTest, BoundaryOfTheContentType) {
  EXPECT_EQ(MultipartForm::Boundary("multipart/form-data; boundary=abc"), "abc");
  EXPECT_EQ(MultipartForm::Boundary("Multipart/Form-Data; charset=utf-8; boundary=\"a b\""), "a b");
  // An empty result means there is no usable boundary: here the type is wrong, below the parameter
  // is absent or, at 71 characters, over the 70 that MIME permits.
  EXPECT_EQ(MultipartForm::Boundary("multipart/mixed; boundary=abc"), "");
  EXPECT_EQ(MultipartForm::Boundary("multipart/form-data"), "");
  EXPECT_EQ(MultipartForm::Boundary("multipart/form-data; boundary=" + std::string(71, 'b')), "");
}

TEST(MultipartFormTest, MalformedBodiesAndLimits) {
  struct {
    std::string body;
    int status;
  } const cases[] = {
      {"no boundary at all", 400},
      {"--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nunterminated", 400},
      {"--b\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nv\r\n--b--", 400},
      {"--b\r\nContent-Disposition: form-data\r\n\r\nv\r\n--b--", 400},
      {"--b\r\nX-Long: " + std::string(9000, 'h') + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n--b--",
       413},
  };
  for (const auto& c : cases) {
    try {
      MultipartForm::Parse(c.body, "b");
      // Reached when Parse accepts the body. ADD_FAILURE is non-fatal, so the remaining cases
      // still run; the text is cut to 60 characters to keep the 9000-byte case readable.
      ADD_FAILURE() << c.body.substr(0, 60);
    } catch (const HttpError& e) {
      EXPECT_EQ(e.Status(), c.status) << c.body.substr(0, 60);
    }
  }
  std::string many;
  for (int i = 0; i < 3; ++i) many += "--b\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\nv\r\n";
  many += "--b--";
  // Repeated names are kept as separate fields, not merged. The same three parts then exceed a
  // MaxParts of 2.
  EXPECT_EQ(MultipartForm::Parse(many, "b").Fields.size(), 3u);
  MultipartLimits two;
  two.MaxParts = 2;
  EXPECT_THROW(MultipartForm::Parse(many, "b", two), HttpError);
}

TEST(SessionRotateTest, NewIdSameEntriesOldIdGone) {
  auto store = std::make_shared<SessionStore>();
  SessionHandle first(store, "");
  first.Set("LoginUser_1", std::string("admin"));
  const std::string oldId = first.Id();
  // A second handle opened with the existing id, as a later request would do, sees the stored
  // entry and carries it over to the new id.
  SessionHandle again(store, oldId);
  again.Rotate();
  EXPECT_NE(again.Id(), oldId);
  EXPECT_TRUE(again.IsNew());
  EXPECT_EQ(std::any_cast<std::string>(again.Get("LoginUser_1")), "admin");
  EXPECT_FALSE(store->Touch(oldId));
  // Rotation must also work on a session that has no entries yet.
  SessionHandle fresh(store, "");
  fresh.Rotate();
  EXPECT_FALSE(fresh.Id().empty());
}

class CounterPage : public Page {
 public:
  std::string TemplateName() const override { return "counter"; }
  void Load(PageContext& page, bool isPostBack) override {
    // Setup belongs to the first load; a postback works from the state the client returns.
    if (!isPostBack) {
      page.View().State() = 0;
      page.View().SetText("tbName", "");
      // The third value is the enabled flag: "b" is listed but may not be chosen, which a refused
      // POST below relies on.
      page.View().SetEntries("ddl", {{"a", "A", true}, {"b", "B", false}});
      page.View().SetChoice("ddl", "a");
      page.View().SetText("tbLocked", "kept");
      page.View().SetEnabled("tbLocked", false);
    }
  }
  std::map<std::string, PageEvent, std::less<>> Events() override {
    return {{"Add_Click", [](PageContext& page, const std::string& argument) {
               // The argument is the text after the colon in __event: "Add_Click:5" on state 0
               // gives 5. std::stoi throws if it does not start with a number.
               page.View().State() = page.View().State().get<int>() + std::stoi(argument);
             }}};
  }
};

// Holds what outlives a single request: template directory, session store and current session id.
// dir is declared before templates, so it is destroyed after them.
struct PageRig {
  Testing::TempDir dir;
  std::unique_ptr<TemplateSet> templates;
  std::shared_ptr<SessionStore> store = std::make_shared<SessionStore>();
  std::string sessionId;

  PageRig() {
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // TemplateSet is given the directory.
    std::ofstream(dir.Path() / "counter.mustache")
        << "n={{state}};name={{c.tbName.value}};locked={{c.tbLocked.value}};state={{__state}};csrf={{__csrf}}";
    templates = std::make_unique<TemplateSet>(dir.Path());
  }
  RequestContext Request(std::string method, std::string body, std::string origin = "") {
    RawRequest raw;
    raw.Method = std::move(method);
    raw.Target = "/manage/counter";
    raw.Headers = {{"Host", "www.a.test:8080"}};
    if (!origin.empty()) raw.Headers.emplace_back("Origin", origin);
    // Must come before the body is moved into raw, since the emptiness test would otherwise see a
    // moved-from string.
    if (!body.empty()) raw.Headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    raw.Body = std::move(body);
    return RequestContext(std::move(raw), SessionHandle(store, sessionId));
  }
  // Returns the text between "name=" and the next ';'. The name must occur in the text, and its
  // first match counts. For csrf, the last key, find gives npos and substr stops at the end of the
  // string.
  std::string Field(const std::string& text, const std::string& name) {
    const std::size_t start = text.find(name + "=") + name.size() + 1;
    return text.substr(start, text.find(';', start) - start);
  }
};

TEST(PageRunnerTest, PostbackOrderAndRefusals) {
  PageRig rig;
  // The runner gets a raw pointer to the templates, so the rig has to outlive it.
  PageRunner runner({"secret", rig.templates.get(), {}});
  CounterPage page;

  auto get = rig.Request("GET", "");
  Response first;
  runner.Run(page, get, first, "1");
  // Later requests must join this session; with an empty id they would open a new one, for which
  // the state and token were not issued.
  rig.sessionId = get.Session().Id();
  const std::string state = rig.Field(first.Body(), "state");
  const std::string csrf = rig.Field(first.Body(), "csrf");
  EXPECT_TRUE(first.HasHeader("Content-Security-Policy"));
  EXPECT_EQ(rig.Field(first.Body(), "n"), "0");

  auto post = [&](const std::string& body, const std::string& origin = "") {
    auto request = rig.Request("POST", body, origin);
    Response response;
    runner.Run(page, request, response, "1");
    return response.Body();
  };
  const std::string good = "__csrf=" + csrf + "&__state=" + state + "&tbName=typed&tbLocked=forged&ddl=a";
  const std::string answer = post(good + "&__event=Add_Click:5");
  EXPECT_EQ(rig.Field(answer, "n"), "5");
  EXPECT_EQ(rig.Field(answer, "name"), "typed");
  EXPECT_EQ(rig.Field(answer, "locked"), "kept");  // disabled: the posted value is ignored

  // The signature's last digit changed (to a digit it is not).
  const std::string altered = state.substr(0, state.size() - 1) + (state.back() == '0' ? "1" : "0");
  // Token and origin failures give 403, while bad state, choices or events give 400. The 400 rows
  // therefore carry a valid token, so that they get past the first check. An empty origin sends no
  // Origin header.
  struct {
    std::string body, origin;
    int status;
  } const refused[] = {
      {"__state=" + state + "&ddl=a", "", 403},                                   // no token
      {"__csrf=x" + csrf.substr(1) + "&__state=" + state, "", 403},               // wrong token
      {good, "http://evil.test", 403},                                            // foreign origin
      {good, "http://www.a.test", 403},                                           // other port
      {"__csrf=" + csrf + "&__state=" + altered, "", 400},                       // altered
      {"__csrf=" + csrf + "&ddl=a", "", 400},                                     // no state
      {"__csrf=" + csrf + "&__state=" + state + "&ddl=b", "", 400},               // disabled entry
      {"__csrf=" + csrf + "&__state=" + state + "&ddl=zz", "", 400},              // not offered
      {good + "&__event=Drop_Click", "", 400},                                    // unknown event
  };
  for (const auto& c : refused) {
    try {
      post(c.body, c.origin);
      ADD_FAILURE() << c.body;
    } catch (const HttpError& e) {
      EXPECT_EQ(e.Status(), c.status) << c.body;
    }
  }
  // The origin matches Host including port 8080. The result is 0 although an earlier POST reached
  // 5: the count travels in the posted state, and this one dates from the GET.
  EXPECT_EQ(rig.Field(post(good, "http://www.a.test:8080"), "n"), "0");

  // The state of another scope (site) or session does not verify.
  auto other = rig.Request("POST", good);
  Response response;
  // Session, token and state are those that passed under scope "1"; the scope argument is what
  // differs.
  EXPECT_THROW(runner.Run(page, other, response, "2"), HttpError);
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Web
