// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace common {

// A file operation that went wrong; what() names the file and the reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Opening for reading found no file at the path.
class FileMissing : public FileError {
 public:
  using FileError::FileError;
};

// A reader meets the old file or the new one whole, and a failure leaves the
// old one as it was. A replaced file keeps its mode.
void WriteTextFile(const std::string& path, std::string_view text);

// Replaces the file whole with its bytes and the text after them; writers of
// one folder take turns, so none loses another's text.
void AppendTextFile(const std::string& path, std::string_view text);

// The whole file as text. Throws FileMissing when nothing is at the path,
// FileError when it cannot be opened or read.
std::string ReadTextFile(const std::string& path);

}  // namespace common
