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

// Text in the program is UTF-8; files hold the system's 8-bit code page
// (UTF-8 here too). Characters the code page lacks become '?', never a
// look-alike: no best-fit mapping.
std::string ToSystemCodePage(std::string_view utf8);
std::string FromSystemCodePage(std::string_view bytes);

// Creates or truncates the file, writes the text, closes it. A failure
// while writing leaves the file cut short, closed, and throws.
void WriteTextFile(const std::string& path, std::string_view utf8Text);

// Appends the text at the end of the file with one append-mode write,
// creating the file when missing; what is there already is never touched.
// A short write is a failure.
void AppendTextFile(const std::string& path, std::string_view utf8Text);

// The whole file as text. Throws FileMissing when nothing is at the path,
// FileError when it cannot be opened or read.
std::string ReadTextFile(const std::string& path);

}  // namespace common
