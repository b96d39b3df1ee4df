// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace feeds {

// The reference resolved against the base as RFC 3986 section 5.2 resolves
// it. A reference with a scheme of its own comes back as written; so does
// any reference when the base has no scheme (there is nothing to resolve
// against). Blanks at the ends of either are dropped first.
std::string ResolveReference(std::string_view base, std::string_view reference);

// Whether the text begins with a URL scheme and its colon.
bool HasUrlScheme(std::string_view text);

// The file: URL of a local path, made absolute against the working folder,
// with the bytes a path may hold but a URL may not percent-encoded.
std::string FileUrlOfPath(std::string_view path);

}  // namespace feeds
