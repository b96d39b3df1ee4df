// SPDX-License-Identifier: MIT
#include "shell/readabletext.h"

#include <algorithm>
#include <cstddef>

#include <QChar>
#include <QTextBoundaryFinder>

namespace shell {
namespace {

// How much past the cut the boundary finder sees, to judge the cut by what
// follows it.
constexpr qsizetype Lookahead = 64;

}  // namespace

QString ReadableText(QStringView text) {
  if (text.size() <= ReadableLength) return text.toString();
  const QString head = text.left(ReadableLength + Lookahead).toString();
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head);
  graphemes.setPosition(ReadableLength);
  qsizetype cut = graphemes.isAtBoundary() ? ReadableLength : graphemes.toPreviousBoundary();
  if (cut <= 0) {
    cut = ReadableLength;
    if (head.at(cut - 1).isHighSurrogate()) --cut;
  }
  return head.left(cut) + QChar(0x2026);
}

QString ReadableText(std::string_view utf8) {
  // Each UTF-16 code unit takes at most three bytes of UTF-8: this many bytes
  // hold more than the shown part and its lookahead. The cut falls before a
  // sequence, never inside one.
  std::size_t size = std::min<std::size_t>(utf8.size(), 3 * (ReadableLength + Lookahead + 1));
  while (size < utf8.size() && size > 0 && (static_cast<unsigned char>(utf8[size]) & 0xC0) == 0x80)
    --size;
  return ReadableText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(size)));
}

}  // namespace shell
