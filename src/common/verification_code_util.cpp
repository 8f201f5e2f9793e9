#include "quon/common/verification_code_util.hpp"

#include <gd.h>
#include <gdfontg.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

namespace Quon::Plenthor::Common::Utilities {
namespace {

constexpr int kWidth = 150;
constexpr int kHeight = 25;
constexpr int kNoiseDots = 129;
constexpr double kPointSize = 12.0;
constexpr int kDpi = 96;
char kFontPattern[] = "sans-serif:bold";

class MersenneSource final : public RandomSource {
 public:
  MersenneSource() : engine_(std::random_device{}()) {}
  int Next(int minValue, int maxValue) override {
    return std::uniform_int_distribution<int>(minValue, maxValue - 1)(engine_);
  }

 private:
  std::mt19937 engine_;
};

struct ImageDeleter {
  void operator()(gdImagePtr image) const { gdImageDestroy(image); }
};
using Image = std::unique_ptr<gdImage, ImageDeleter>;

struct GdDeleter {
  void operator()(void* p) const { gdFree(p); }
};

// Expression text and answer of the three forms; "×" is U+00D7.
void Expression(int a, int b, int c, int form, std::string& text, int& answer) {
  auto d = [](int v) { return std::to_string(v); };
  switch (form) {
    case 0:
      answer = a + b * c;
      text = d(a) + "+" + d(b) + "\u00D7" + d(c) + "=?";
      break;
    case 1:
      answer = a * b + c;
      text = d(a) + "\u00D7" + d(b) + "+" + d(c) + "=?";
      break;
    default:
      answer = b + a * c;
      text = d(b) + "+" + d(a) + "\u00D7" + d(c) + "=?";
      break;
  }
}

// Splits UTF-8 text into its characters (the expression holds only
// well-formed text built above).
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

gdFTStringExtra FontOptions() {
  gdFTStringExtra extra{};
  extra.flags = gdFTEX_RESOLUTION | gdFTEX_FONTCONFIG;
  extra.hdpi = kDpi;
  extra.vdpi = kDpi;
  return extra;
}

// Renders (or, with a null image, only measures) one string in the bold
// sans-serif face; false when no such font can be loaded.
bool DrawFt(gdImagePtr image, int* box, int colour, int x, int y, const std::string& text) {
  static const bool ready = [] {
    gdFontCacheSetup();
    gdFTUseFontConfig(1);
    return true;
  }();
  (void)ready;
  gdFTStringExtra extra = FontOptions();
  int scratch[8];
  const char* error = gdImageStringFTEx(image, box ? box : scratch, colour, kFontPattern, kPointSize, 0.0, x, y,
                                        const_cast<char*>(text.c_str()), &extra);
  return error == nullptr;
}

// Distance from a line's top to its baseline: libgd places text by its
// baseline, the layout puts each character's top at y.
std::optional<int> FontAscent() {
  int box[8];
  if (!DrawFt(nullptr, box, 0, 0, 0, "\u00C9")) return std::nullopt;
  return -box[7];
}

}  // namespace

std::unique_ptr<RandomSource> RandomSource::Create() { return std::make_unique<MersenneSource>(); }

VerificationCode VerificationCodeUtil::Generate(RandomSource& random) {
  const int a = random.Next(0, 10);
  const int b = random.Next(0, 10);
  const int c = random.Next(0, 10);
  const int form = random.Next(0, 3);

  VerificationCode code;
  Expression(a, b, c, form, code.Text, code.Answer);

  // A palette picture: background and frame colour are allocated first, the
  // text is drawn without antialiasing, so at most 2 + 129 + 7 entries are used.
  Image image(gdImageCreate(kWidth, kHeight));
  if (!image) throw std::runtime_error("verification code: cannot create the picture");
  const int background = gdImageColorAllocate(image.get(), 232, 238, 247);
  const int firebrick = gdImageColorAllocate(image.get(), 178, 34, 34);
  gdImageFilledRectangle(image.get(), 0, 0, kWidth - 1, kHeight - 1, background);

  for (int i = 0; i < kNoiseDots; ++i) {
    const int red = random.Next(0, 255);
    const int green = random.Next(0, 255);
    const int blue = random.Next(0, 255);
    const int x = random.Next(2, 128);
    const int y = random.Next(2, 38);
    // A 1×1 outline covers 2×2 pixels; dots below the picture are clipped.
    gdImageRectangle(image.get(), x, y, x + 1, y + 1, gdImageColorAllocate(image.get(), red, green, blue));
  }

  const std::optional<int> ascent = FontAscent();
  const std::vector<std::string> characters = Characters(code.Text);
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const int red = random.Next(0, 255);
    const int green = random.Next(0, 128);
    const int blue = random.Next(0, 255);
    const int y = random.Next(1, 5);
    const int x = 5 + 10 * static_cast<int>(i);
    const int colour = gdImageColorAllocate(image.get(), red, green, blue);
    if (!ascent || !DrawFt(image.get(), nullptr, -colour, x, y + *ascent, characters[i])) {
      // No scalable font: libgd's built-in face (ISO-8859-2, where 0xD7 is ×).
      const int glyph = characters[i] == "\u00D7" ? 0xD7 : static_cast<unsigned char>(characters[i][0]);
      gdImageChar(image.get(), gdFontGetGiant(), x, y, glyph, colour);
    }
  }

  gdImageRectangle(image.get(), 0, 0, kWidth - 1, kHeight - 1, firebrick);

  int size = 0;
  std::unique_ptr<void, GdDeleter> gif(gdImageGifPtr(image.get(), &size));
  if (!gif || size <= 0) throw std::runtime_error("verification code: cannot encode the picture");
  code.Gif.assign(static_cast<const char*>(gif.get()), static_cast<std::size_t>(size));
  return code;
}

void VerificationCodeUtil::OutputImage(VerificationContext& context, std::string_view sessionKey) {
  auto random = RandomSource::Create();
  OutputImage(context, sessionKey, *random);
}

void VerificationCodeUtil::OutputImage(VerificationContext& context, std::string_view sessionKey,
                                       RandomSource& random) {
  const VerificationCode code = Generate(random);
  context.SetSessionInt(sessionKey, code.Answer);
  context.ClearResponse();
  context.AddHeader("Cache-Control", "no-cache, no-store, must-revalidate");
  context.AddHeader("Pragma", "no-cache");
  context.AddHeader("Expires", "0");
  context.SetContentType("image/gif");
  context.Write(code.Gif);
  context.End();
}

}  // namespace Quon::Plenthor::Common::Utilities
