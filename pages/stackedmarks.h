// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pages {

// Combining marks one character keeps: a longer stack is drawn far above and
// below its line, over the cells around it.
inline constexpr std::size_t MaxMarksPerCharacter = 4;

// How the marks of a text are read: as written, or as markup, where a tag
// does not end the character before it, each attribute value begins anew,
// and a numeric or named character reference counts as the mark it writes.
enum class MarkReading : bool { Text, Markup };

// The text with each character's combining marks past the first
// MaxMarksPerCharacter dropped (marks from the Combining Diacritical Marks
// blocks and their supplements, extended, for symbols and half marks).
std::string WithoutStackedMarks(std::string_view text, MarkReading reading);

// Whether some character of the text carries more than MaxMarksPerCharacter marks.
bool HasStackedMarks(std::string_view text, MarkReading reading);

}  // namespace pages
