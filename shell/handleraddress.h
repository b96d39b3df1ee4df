// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace shell {

// The address as the system's handler gets it. A mailto: address keeps its
// recipients and, of its header fields, only subject, body and cc (names
// matched without case, after percent-decoding); every other field (attach,
// attachment, bcc, to, from, in-reply-to, ...) could make the mail program
// send a file or mail the reader did not see, and goes, as does a fragment.
// A '?' inside a kept field is written %3F, so that no handler reads a
// field of its own from it. Any other address is given back unchanged.
std::string HandlerAddress(std::string_view url);

}  // namespace shell
