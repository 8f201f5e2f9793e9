#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Common::Utilities {

// Uniform integers for one picture. Next(min, max) returns min <= v < max.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual int Next(int minValue, int maxValue) = 0;

  // A fresh generator seeded from std::random_device.
  static std::unique_ptr<RandomSource> Create();
};

// What the picture step needs from the current request: its web session and
// its response.
class VerificationContext {
 public:
  virtual ~VerificationContext() = default;
  virtual void SetSessionInt(std::string_view key, int value) = 0;
  virtual void ClearResponse() = 0;
  virtual void AddHeader(std::string_view name, std::string_view value) = 0;
  virtual void SetContentType(std::string_view contentType) = 0;
  virtual void Write(std::string_view bytes) = 0;
  virtual void End() = 0;
};

// One drawn verification code.
struct VerificationCode {
  std::string Text;  // the expression shown, UTF-8, e.g. "3+2×4=?"
  int Answer = 0;    // 0 to 90
  std::string Gif;   // the 150×25 picture
};

class VerificationCodeUtil {
 public:
  // Draws a code with `random`, which is consumed in a fixed order: the
  // digits a, b, c and the form; per noise dot its colour, x and y; per
  // character its colour and y. Throws std::runtime_error if the picture
  // cannot be made; nothing is left allocated.
  static VerificationCode Generate(RandomSource& random);

  // Draws a code with a fresh generator, stores the answer in the session
  // under `sessionKey` (replacing an earlier one), and writes the picture as
  // the whole response: cleared, no-cache headers, "image/gif", ended.
  static void OutputImage(VerificationContext& context, std::string_view sessionKey);
  static void OutputImage(VerificationContext& context, std::string_view sessionKey, RandomSource& random);
};

}  // namespace Quon::Plenthor::Common::Utilities
