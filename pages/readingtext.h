// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pages {

// What a line of a page holds, as a screen reader moves by it.
enum class LineKind { Text, Heading, Cell, Picture };

// A stretch of a line's text, inside a link (by its index) or not (-1).
struct ReadingRun {
  std::string text;
  int link = -1;
};

struct ReadingLine {
  LineKind kind = LineKind::Text;
  // A heading's level (1 to 6).
  int level = 0;
  // A cell's data table (from 0, in reading order), row and column (from 0).
  int table = -1;
  int row = -1;
  int column = -1;
  std::vector<ReadingRun> runs;
};

// A page as it reads: its title, its lines in reading order (blocks, each
// cell of a data table, each picture's alternative text) and its links'
// addresses. Blanks are joined; a line is never empty.
struct ReadingDocument {
  std::string title;
  std::vector<ReadingLine> lines;
  std::vector<std::string> links;
  // Each data table's rows and columns.
  struct TableSize {
    int rows = 0;
    int columns = 0;
  };
  std::vector<TableSize> tables;
};

// Reads one of the program's pages (already judged): the page's own layout
// table (the outermost) reads as text, tables inside it as data tables.
// Script, style, players and what the page hides are left out.
ReadingDocument ReadingDocumentOf(std::string_view html);

// A line's text, its runs joined.
std::string LineText(const ReadingLine& line);

}  // namespace pages
