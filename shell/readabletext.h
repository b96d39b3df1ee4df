// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include <QString>
#include <QStringView>

namespace shell {

// The most UTF-16 code units of a feed's text that a row or the status line
// shows: far more than fits, and short enough to shape at once. Qt lays out
// and elides a row's whole text on the window's thread; entity references
// can make a title megabytes long, which would take it seconds to minutes.
inline constexpr qsizetype ReadableLength = 500;

// The text as a row or the status line shows it: whole when it is at most
// ReadableLength long, otherwise cut at the last grapheme boundary within
// that length (at a code point boundary where one grapheme is longer) and
// ended with "…" (U+2026). Takes time for the shown part only.
QString ReadableText(QStringView text);
QString ReadableText(std::string_view utf8);

}  // namespace shell
