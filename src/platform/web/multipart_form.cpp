/*
 * Splits a multipart/form-data body into plain fields and uploaded files. Boundary takes the
 * separator out of the Content-Type header, and Parse then walks the body from one separator to
 * the next, copying each part's content into the form. Malformed input ends in an HttpError with
 * status 400, and exceeded limits in one with 413, so a caller gets either a complete form or an
 * exception.
 */
#include "quon/platform/web/multipart_form.hpp"

#include <optional>

#include "quon/platform/core/ascii.hpp"
#include "quon/platform/web/http_error.hpp"

namespace Quon::Plenthor::Platform::Web {
namespace {

constexpr auto Trim = Ascii::TrimBlanks;

[[noreturn]] void Malformed(std::string detail) {
  throw HttpError(400, HttpError::StandardText(400), "multipart body: " + detail);
}

// The value of parameter `name` in a header value of ";"-separated
// parameters, unquoted (a backslash escapes the next character); nullopt
// when absent.
std::optional<std::string> Parameter(std::string_view value, std::string_view name) {
  // The text before the first ";" is the main value, such as "form-data", and is skipped. For
  // `form-data; name="a;b"` the quoted branch yields "a;b", since a ";" inside quotes does not end
  // the parameter.
  std::size_t i = value.find(';');
  while (i != std::string_view::npos && i < value.size()) {
    ++i;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    const std::size_t equals = value.find('=', i);
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = Trim(value.substr(i, equals - i));
    std::size_t j = equals + 1;
    while (j < value.size() && (value[j] == ' ' || value[j] == '\t')) ++j;
    std::string text;
    if (j < value.size() && value[j] == '"') {
      ++j;
      while (j < value.size() && value[j] != '"') {
        // Stepping over the backslash first means an escaped quote is added as text and does not
        // end the value. A backslash at the very end is kept as it is.
        if (value[j] == '\\' && j + 1 < value.size()) ++j;
        text += value[j++];
      }
      if (j < value.size()) ++j;
      // Anything between the closing quote and the next ";" is ignored.
      i = value.find(';', j);
    } else {
      const std::size_t end = value.find(';', j);
      text = std::string(Trim(value.substr(j, end == std::string_view::npos ? std::string_view::npos : end - j)));
      i = end;
    }
    if (Ascii::EqualsIgnoreCase(key, name)) return text;
  }
  return std::nullopt;
}

}  // namespace

// An empty result means "do not parse as multipart": another media type, or a boundary that is
// missing, empty, over 70 characters or holds CR, LF or NUL.
std::string MultipartForm::Boundary(std::string_view contentType) {
  const std::string_view type = Trim(contentType.substr(0, contentType.find(';')));
  if (!Ascii::EqualsIgnoreCase(type, "multipart/form-data")) return {};
  const auto boundary = Parameter(contentType, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 70) return {};
  // The explicit length 3 is needed because a view built from the bare literal would stop before
  // the NUL.
  if (boundary->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return {};
  return *boundary;
}

MultipartForm MultipartForm::Parse(std::string_view body, std::string_view boundary, const MultipartLimits& limits) {
  if (boundary.empty()) Malformed("no boundary");
  const std::string opening = "--" + std::string(boundary);
  // The CRLF before a boundary belongs to the delimiter and not to the part, so content ends
  // exactly where its last byte was. Only a boundary at the very start of the body may lack it.
  const std::string delimiter = "\r\n" + opening;
  MultipartForm form;

  // The preamble before the first boundary is ignored (RFC 2046).
  std::size_t position;
  if (body.starts_with(opening)) {
    position = opening.size();
  } else {
    const std::size_t first = body.find(delimiter);
    if (first == std::string_view::npos) Malformed("no opening boundary");
    position = first + delimiter.size();
  }
  std::size_t parts = 0;
  // At the top of each round `position` is just behind a boundary. The loop is left by the closing
  // "--" or by an exception; text after the closing boundary is not read.
  for (;;) {
    // After a boundary: "--" ends the body, else transport padding and CRLF.
    if (body.substr(position, 2) == "--") return form;
    while (position < body.size() && (body[position] == ' ' || body[position] == '\t')) ++position;
    if (body.substr(position, 2) != "\r\n") Malformed("a boundary line without CRLF");
    position += 2;
    // Counted before the part is read: with MaxParts 2 the third part raises the count to 3 and is
    // refused.
    if (++parts > limits.MaxParts) {
      throw HttpError(413, HttpError::StandardText(413), "multipart body over " + std::to_string(limits.MaxParts) + " parts");
    }

    const std::size_t headerEnd = body.find("\r\n\r\n", position);
    // A part without headers starts with the blank line itself. Without this case the search for
    // CRLF CRLF could run on into a later part's header. Such a part is then refused below for
    // having no name.
    const bool noHeaders = body.substr(position, 2) == "\r\n";
    std::string_view headerBlock;
    std::size_t contentStart;
    if (noHeaders) {
      contentStart = position + 2;
    } else {
      if (headerEnd == std::string_view::npos) Malformed("a part header without its end");
      headerBlock = body.substr(position, headerEnd - position);
      contentStart = headerEnd + 4;
    }
    if (headerBlock.size() > limits.MaxPartHeaderBytes) {
      throw HttpError(413, HttpError::StandardText(413),
                      "multipart part header over " + std::to_string(limits.MaxPartHeaderBytes) + " bytes");
    }
    const std::size_t next = contentStart <= body.size() ? body.find(delimiter, contentStart) : std::string_view::npos;
    if (next == std::string_view::npos) Malformed("a part without its closing boundary");
    const std::string_view content = body.substr(contentStart, next - contentStart);

    std::optional<std::string> name, fileName;
    std::string contentType;
    std::size_t lineStart = 0;
    while (lineStart < headerBlock.size()) {
      std::size_t lineEnd = headerBlock.find("\r\n", lineStart);
      if (lineEnd == std::string_view::npos) lineEnd = headerBlock.size();
      const std::string_view line = headerBlock.substr(lineStart, lineEnd - lineStart);
      // Lines are split at CRLF pairs, so a CR or LF found here stands alone.
      if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) Malformed("a bare CR, LF or NUL");
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) Malformed("a part header line without a colon");
      const std::string_view field = Trim(line.substr(0, colon));
      const std::string_view value = Trim(line.substr(colon + 1));
      if (Ascii::EqualsIgnoreCase(field, "content-disposition")) {
        if (!Ascii::EqualsIgnoreCase(Trim(value.substr(0, value.find(';'))), "form-data")) {
          Malformed("a part that is not form-data");
        }
        name = Parameter(value, "name");
        fileName = Parameter(value, "filename");
      } else if (Ascii::EqualsIgnoreCase(field, "content-type")) {
        contentType = std::string(value);
      }
      // Steps over the CRLF; after the last line this lands beyond the block and ends the loop.
      lineStart = lineEnd + 2;
    }
    if (!name) Malformed("a part without a name");
    // The presence of the parameter decides, not its text: `filename=""` still makes the part a
    // file.
    if (fileName) {
      form.Files.push_back({std::move(*name), std::move(*fileName), std::move(contentType), std::string(content)});
    } else {
      form.Fields.emplace_back(std::move(*name), std::string(content));
    }
    position = next + delimiter.size();
  }
}

}  // namespace Quon::Plenthor::Platform::Web
