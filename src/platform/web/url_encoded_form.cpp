#include "quon/platform/web/url_encoded_form.hpp"

#include "quon/platform/uri/form_url_encoding.hpp"

namespace Quon::Plenthor::Platform::Web {

std::string UrlEncodedForm::Decode(std::string_view text) { return Uri::FormUrlEncoding::Decode(text); }

NameValueList UrlEncodedForm::Parse(std::string_view text) {
  NameValueList pairs;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    if (!piece.empty()) {
      const std::size_t equals = piece.find('=');
      if (equals == std::string_view::npos) {
        pairs.emplace_back(Decode(piece), std::string());
      } else {
        pairs.emplace_back(Decode(piece.substr(0, equals)), Decode(piece.substr(equals + 1)));
      }
    }
    start = end + 1;
  }
  return pairs;
}

}  // namespace Quon::Plenthor::Platform::Web
