#include "quon/common/verification_code_util.hpp"

#include <gd.h>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <vector>

namespace Quon::Plenthor::Common::Utilities {
namespace {

// Gives the queued values first, then each range's minimum; records the
// ranges it was asked for.
class ScriptedSource final : public RandomSource {
 public:
  explicit ScriptedSource(std::deque<int> values) : values_(std::move(values)) {}
  int Next(int minValue, int maxValue) override {
    ranges.emplace_back(minValue, maxValue);
    if (values_.empty()) return minValue;
    const int v = values_.front();
    values_.pop_front();
    return v;
  }
  std::vector<std::pair<int, int>> ranges;

 private:
  std::deque<int> values_;
};

// Records what the picture step does to the request.
class RecordingContext final : public VerificationContext {
 public:
  void SetSessionInt(std::string_view key, int value) override { session[std::string(key)] = value; }
  void ClearResponse() override {
    calls.push_back("clear");
    headers.clear();
    body.clear();
  }
  void AddHeader(std::string_view name, std::string_view value) override {
    headers.emplace_back(name, value);
  }
  void SetContentType(std::string_view type) override { contentType = type; }
  void Write(std::string_view bytes) override {
    ASSERT_FALSE(ended) << "write after end";
    body += bytes;
  }
  void End() override {
    calls.push_back("end");
    ended = true;
  }

  std::map<std::string, int> session;
  std::vector<std::string> calls;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string contentType, body;
  bool ended = false;
};

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

Rgb PixelAt(gdImagePtr image, int x, int y) {
  const int c = gdImageGetPixel(image, x, y);
  return {gdImageRed(image, c), gdImageGreen(image, c), gdImageBlue(image, c)};
}

TEST(VerificationCodeUtilTest, TextAndAnswerByForm) {
  struct {
    int a, b, c, form;
    std::string text;
    int answer;
  } const cases[] = {
      {2, 3, 4, 2, "3+2\u00D74=?", 11},  // form 2 shows (b, a, c)
      {2, 3, 4, 0, "2+3\u00D74=?", 14},
      {2, 3, 4, 1, "2\u00D73+4=?", 10},
      {9, 9, 9, 0, "9+9\u00D79=?", 90},
      {9, 9, 9, 1, "9\u00D79+9=?", 90},
      {0, 0, 0, 0, "0+0\u00D70=?", 0},
      {0, 0, 0, 1, "0\u00D70+0=?", 0},
      {0, 0, 0, 2, "0+0\u00D70=?", 0},
  };
  for (const auto& c : cases) {
    ScriptedSource random({c.a, c.b, c.c, c.form});
    const VerificationCode code = VerificationCodeUtil::Generate(random);
    EXPECT_EQ(code.Text, c.text);
    EXPECT_EQ(code.Answer, c.answer) << c.text;
  }
}

TEST(VerificationCodeUtilTest, DrawsInTheFixedOrder) {
  ScriptedSource random({2, 3, 4, 2});
  VerificationCodeUtil::Generate(random);
  std::vector<std::pair<int, int>> expected = {{0, 10}, {0, 10}, {0, 10}, {0, 3}};
  for (int i = 0; i < 129; ++i) {
    for (int channel = 0; channel < 3; ++channel) expected.emplace_back(0, 255);
    expected.emplace_back(2, 128);
    expected.emplace_back(2, 38);
  }
  for (int i = 0; i < 7; ++i) {  // "3+2×4=?" has seven characters
    expected.insert(expected.end(), {{0, 255}, {0, 128}, {0, 255}, {1, 5}});
  }
  EXPECT_EQ(random.ranges, expected);
}

TEST(VerificationCodeUtilTest, PictureHasItsFrameAndBackground) {
  ScriptedSource random({2, 3, 4, 2});
  const VerificationCode code = VerificationCodeUtil::Generate(random);
  ASSERT_TRUE(code.Gif.starts_with("GIF8"));
  gdImagePtr image = gdImageCreateFromGifPtr(static_cast<int>(code.Gif.size()), const_cast<char*>(code.Gif.data()));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(gdImageSX(image), 150);
  EXPECT_EQ(gdImageSY(image), 25);
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgb{178, 34, 34}));
  EXPECT_EQ(PixelAt(image, 149, 24), (Rgb{178, 34, 34}));
  EXPECT_EQ(PixelAt(image, 140, 12), (Rgb{232, 238, 247}));
  // Every noise dot of this script is black at (2, 2): a 2×2 square.
  EXPECT_EQ(PixelAt(image, 3, 3), (Rgb{0, 0, 0}));
  // The text is drawn: some pixel in the text area is neither background nor dot.
  int inked = 0;
  for (int x = 5; x < 75; ++x) {
    for (int y = 5; y < 24; ++y) inked += PixelAt(image, x, y) == (Rgb{0, 0, 0}) ? 1 : 0;
  }
  EXPECT_GT(inked, 20);
  gdImageDestroy(image);
}

TEST(VerificationCodeUtilTest, OutputImageWritesTheWholeResponse) {
  RecordingContext context;
  context.body = "earlier output";
  ScriptedSource first({2, 3, 4, 2});
  VerificationCodeUtil::OutputImage(context, "VerifyCode", first);
  EXPECT_EQ(context.session["VerifyCode"], 11);
  EXPECT_EQ(context.calls, (std::vector<std::string>{"clear", "end"}));
  EXPECT_EQ(context.headers, (std::vector<std::pair<std::string, std::string>>{
                                 {"Cache-Control", "no-cache, no-store, must-revalidate"},
                                 {"Pragma", "no-cache"},
                                 {"Expires", "0"}}));
  EXPECT_EQ(context.contentType, "image/gif");
  EXPECT_TRUE(context.body.starts_with("GIF8"));

  // A second picture under the same key replaces the answer.
  RecordingContext again;
  again.session = context.session;
  ScriptedSource second({9, 9, 9, 1});
  VerificationCodeUtil::OutputImage(again, "VerifyCode", second);
  EXPECT_EQ(again.session["VerifyCode"], 90);
}

TEST(VerificationCodeUtilTest, DefaultGeneratorStaysInRange) {
  for (int i = 0; i < 20; ++i) {
    RecordingContext context;
    VerificationCodeUtil::OutputImage(context, "k");
    EXPECT_GE(context.session["k"], 0);
    EXPECT_LE(context.session["k"], 90);
  }
}

}  // namespace
}  // namespace Quon::Plenthor::Common::Utilities
