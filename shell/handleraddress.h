// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace shell {

// A mailto: address keeps its recipients, subject, body and cc alone: any
// other field could make the mail program send a file or mail the reader
// never saw. Any other address is given back unchanged.
std::string HandlerAddress(std::string_view url);

}  // namespace shell
