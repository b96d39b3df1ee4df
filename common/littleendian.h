// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace common {

// The low `bytes` bytes of value, least significant first, as the records
// passed between the program's processes write their numbers.
inline void AppendLittleEndian(std::string& out, std::uint64_t value, int bytes = 8) {
  for (int i = 0; i < bytes; ++i) {
    out += static_cast<char>(value & 0xff);
    value >>= 8;
  }
}

// The number AppendLittleEndian wrote in `bytes` bytes at data.
inline std::uint64_t ReadLittleEndian(const char* data, int bytes = 8) {
  std::uint64_t value = 0;
  for (int i = bytes; i-- > 0;) value = value << 8 | static_cast<unsigned char>(data[i]);
  return value;
}

}  // namespace common
