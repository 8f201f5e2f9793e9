#pragma once

#include "quon/platform/text/encoding.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace Quon::Plenthor::DataAccess::Common {

// A multipart/form-data body. The boundary is made from a new random GUID
// when the form is created. Names and file names are written in quotes,
// with '"' as %22 and line breaks removed, so a name cannot add header
// lines. Not synchronised.
class MultipartForm {
 public:
  MultipartForm();

  // The encoding of names, file names and text values (default UTF-8).
  Platform::Text::Encoding StringEncoding;

  const std::string& Boundary() const { return boundary_; }
  // "multipart/form-data; boundary=<Boundary()>".
  std::string ContentType() const;
  // The body with its closing boundary.
  std::string FormData() const;

  void AddString(std::string_view name, std::string_view value);
  // A file part read from disk now, named by the file's own name. Throws
  // std::runtime_error when the file cannot be read.
  void AddFlie(std::string_view name, const std::filesystem::path& filename);
  // A file part of the first `dataLength` bytes of `fileData` (all of them
  // when it is shorter).
  void AddFlie(std::string_view name, std::string_view filename, std::string_view fileData, std::size_t dataLength);

 private:
  std::string Quoted(std::string_view text) const;

  std::string boundary_;
  std::string body_;
};

}  // namespace Quon::Plenthor::DataAccess::Common
