#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "quon/platform/web/url_encoded_form.hpp"

namespace Quon::Plenthor::Platform::Web {

// A file posted in a multipart/form-data body.
struct PostedFile {
  std::string FieldName;    // the part's name
  std::string FileName;     // as the browser sent it (may hold a path; never trust it as one)
  std::string ContentType;  // the part's Content-Type; "" when none was sent
  std::string Content;      // the bytes, unchanged
};

// Limits on one multipart body; the body's own size is the server's
// ServerMaxBodyBytes.
struct MultipartLimits {
  // Parts at most: 200 unless set.
  std::size_t MaxParts = 200;
  // Bytes of one part's header block at most: 8 KiB unless set.
  std::size_t MaxPartHeaderBytes = 8 * 1024;
};

// A multipart/form-data body (RFC 7578): parts without a filename parameter
// become form pairs, parts with one become posted files, both in order.
class MultipartForm {
 public:
  NameValueList Fields;
  std::vector<PostedFile> Files;

  // The boundary parameter of a multipart/form-data Content-Type value; ""
  // for another type or a type without a usable boundary (1 to 70
  // characters).
  static std::string Boundary(std::string_view contentType);

  // Parses `body` cut by `boundary`. Throws HttpError 400 for a body that is
  // not well formed (no opening boundary, a part without a closing boundary,
  // a part header without Content-Disposition form-data and a name, a bare
  // CR or LF in a header line) and HttpError 413 when a limit is passed.
  static MultipartForm Parse(std::string_view body, std::string_view boundary, const MultipartLimits& limits = {});
};

}  // namespace Quon::Plenthor::Platform::Web
