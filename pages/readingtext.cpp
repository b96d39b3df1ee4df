// SPDX-License-Identifier: MIT
#include "pages/readingtext.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include <gumbo.h>

namespace pages {
namespace {

// Turns HTML into lines of plain text with their links, headings, picture texts and table
// positions, by parsing it with Gumbo and walking the tree once in document order.
// ReadingDocumentOf owns the parse tree for the length of the walk and hands its root to Reader.
// Entering and leaving elements decides where lines end and what kind they are, while text nodes
// fill the one line under construction. Break moves that line into the document and resets it, so
// a line's kind and cell position must be set after Break and before its text. LineText joins a
// finished line's runs again.
struct OutputDeleter {
  void operator()(GumboOutput* output) const {
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
};

// ASCII white space only: a no-break space arrives as other bytes and stays in the text as
// content.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Null when the attribute is absent, an empty string when it stands without a value, so a bare
// "hidden" still counts as present.
const char* Attribute(const GumboElement& element, const char* name) {
  const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
  return attribute ? attribute->value : nullptr;
}

// Elements whose whole subtree is skipped, fallback content inside audio, video, object and iframe
// included.
bool LeftOut(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TEXTAREA:
      return true;
    default:
      return false;
  }
}

// Row and cell tags are listed too, so that the cells of a layout table, which are not data cells,
// still separate their text like other blocks.
bool IsBlock(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_BODY:
      return true;
    default:
      return false;
  }
}

// 0 for any tag that is no heading, which lets callers use the level as a condition.
int HeadingLevel(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_H1:
      return 1;
    case GUMBO_TAG_H2:
      return 2;
    case GUMBO_TAG_H3:
      return 3;
    case GUMBO_TAG_H4:
      return 4;
    case GUMBO_TAG_H5:
      return 5;
    case GUMBO_TAG_H6:
      return 6;
    default:
      return 0;
  }
}

// Enter and Leave must stay paired: Leave runs only for elements where Enter returned true, so
// whatever Enter pushes on the link, table or cell stack must go with a true result, and a false
// one must leave the stacks as they were.
class Reader {
 public:
  explicit Reader(ReadingDocument& document) : m_document(document) {}

  void Read(const GumboNode& node) {
    // A walk of its own: a page's nesting is deep where a field's is.
    struct Step {
      const GumboNode* node;
      bool leaving;
    };
    // An explicit stack instead of recursion, so deep nesting costs heap memory and not call
    // stack.
    std::vector<Step> steps{{&node, false}};
    while (!steps.empty()) {
      const Step step = steps.back();
      steps.pop_back();
      if (step.leaving) {
        Leave(step.node->v.element);
        continue;
      }
      switch (step.node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
          Append(step.node->v.text.text);
          break;
        case GUMBO_NODE_DOCUMENT:
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
          const GumboVector& children = step.node->type == GUMBO_NODE_DOCUMENT
                                            ? step.node->v.document.children
                                            : step.node->v.element.children;
          if (step.node->type != GUMBO_NODE_DOCUMENT) {
            if (!Enter(step.node->v.element)) break;
            // Pushed before the children and so popped after the last of them, when the element's
            // content has been read.
            steps.push_back({step.node, true});
          }
          // Last child first, because the stack reverses the order: for A, B, C the pushes are C,
          // B, A and A is read next.
          for (unsigned i = children.length; i-- > 0;)
            steps.push_back({static_cast<const GumboNode*>(children.data[i]), false});
          break;
        }
        default:
          break;
      }
    }
    // Text after the last block or line break is still pending here and would be lost without
    // this.
    Break();
  }

 private:
  // The position within one open table. The row starts at -1 so that the first tr makes it 0;
  // column is where the next cell begins, counting spans.
  struct OpenTable {
    int index;  // -1 for the page's layout table
    int row = -1;
    int column = 0;
  };

  // Whether the element's content is read.
  bool Enter(const GumboElement& element) {
    const GumboTag tag = element.tag;
    if (tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_TITLE) {
      for (unsigned i = 0; tag == GUMBO_TAG_HEAD && i < element.children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
        // With several titles in the head, the last one stands.
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_TITLE)
          m_document.title = TitleText(child->v.element);
      }
      return false;
    }
    if (LeftOut(tag) || Attribute(element, "hidden")) return false;
    if (tag == GUMBO_TAG_BR) {
      Break();
      return false;
    }
    if (tag == GUMBO_TAG_IMG) {
      Picture(element);
      return false;
    }
    if (tag == GUMBO_TAG_A) {
      // Saved even for an anchor without href, since Leave pops once for each anchor; such an
      // anchor keeps the link around it, if any.
      m_links.push_back(m_link);
      if (const char* href = Attribute(element, "href")) {
        m_link = int(m_document.links.size());
        m_document.links.emplace_back(href);
      }
      return true;
    }
    if (tag == GUMBO_TAG_TABLE) {
      Break();
      // A table with no other table open around it is taken as layout: it gets index -1 and no
      // entry in the document, and its cells read as ordinary blocks. Tables nested in it are data
      // tables.
      const bool layout = m_tables.empty();
      m_tables.push_back({layout ? -1 : int(m_document.tables.size())});
      if (!layout) m_document.tables.emplace_back();
      return true;
    }
    if (tag == GUMBO_TAG_TR && !m_tables.empty()) {
      OpenTable& table = m_tables.back();
      ++table.row;
      table.column = 0;
      if (table.index >= 0) m_document.tables[std::size_t(table.index)].rows = table.row + 1;
      Break();
      return true;
    }
    if ((tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) && !m_tables.empty() &&
        m_tables.back().index >= 0) {
      Break();
      OpenTable& table = m_tables.back();
      m_line.kind = LineKind::Cell;
      m_line.table = table.index;
      // A cell met before any row finds row -1 and is counted in row 0.
      m_line.row = std::max(table.row, 0);
      m_line.column = table.column;
      const char* span = Attribute(element, "colspan");
      // A missing number parses as 0 and becomes 1, and 5000 becomes 1000, so the column always
      // advances and one cell adds a bounded amount. With colspan 3 the first cell is at column 0
      // and the next at column 3.
      const long columns = span ? std::clamp(std::strtol(span, nullptr, 10), 1L, 1000L) : 1L;
      table.column += int(columns);
      auto& size = m_document.tables[std::size_t(table.index)];
      // The widest row sets the table's columns. An empty cell counts here although it yields no
      // line.
      size.columns = std::max(size.columns, table.column);
      size.rows = std::max(size.rows, m_line.row + 1);
      m_cells.push_back(m_tables.size());
      return true;
    }
    if (const int level = HeadingLevel(tag)) {
      Break();
      m_line.kind = LineKind::Heading;
      m_line.level = level;
      return true;
    }
    if (IsBlock(tag)) BlockBreak();
    return true;
  }

  void Leave(const GumboElement& element) {
    const GumboTag tag = element.tag;
    if (tag == GUMBO_TAG_A) {
      m_link = m_links.back();
      m_links.pop_back();
    } else if (tag == GUMBO_TAG_TABLE) {
      Break();
      m_tables.pop_back();
    } else if ((tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) && !m_cells.empty() &&
               m_cells.back() == m_tables.size()) {
      Break();
      m_cells.pop_back();
    } else if (HeadingLevel(tag) || IsBlock(tag)) {
      BlockBreak();
    }
  }

  // Blocks inside a data cell read as part of the cell.
  void BlockBreak() {
    if (InCell())
      m_space = true;
    else
      Break();
  }

  // False again while a table nested in the cell is open, until one of that table's own cells is
  // entered, because the depths then differ.
  bool InCell() const { return !m_cells.empty() && m_cells.back() == m_tables.size(); }

  // A picture without alternative text leaves no trace. In a data cell the text joins the cell,
  // set off by spaces; elsewhere it gets a line of its own, and in both cases it carries the
  // current link.
  void Picture(const GumboElement& element) {
    const char* alt = Attribute(element, "alt");
    if (!alt || !*alt) return;
    if (InCell()) {
      m_space = true;
      Append(alt);
      m_space = true;
      return;
    }
    Break();
    m_line.kind = LineKind::Picture;
    Append(alt);
    Break();
  }

  static std::string TitleText(const GumboElement& element) {
    std::string text;
    for (unsigned i = 0; i < element.children.length; ++i) {
      const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
      if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE)
        text += child->v.text.text;
    }
    std::string joined;
    bool space = false;
    for (const char c : text) {
      if (IsBlank(c)) {
        // Remembered only once something is written, so leading blanks vanish; trailing ones are
        // never followed by a character that writes them. " A \n B " becomes "A B".
        space = !joined.empty();
        continue;
      }
      if (space) joined += ' ';
      space = false;
      joined += c;
    }
    return joined;
  }

  // Collapses blanks across calls: a run of them is only noted, and becomes one space when the
  // next visible character arrives, so no line starts or ends with a blank even where the text
  // spans several nodes.
  void Append(std::string_view text) {
    for (const char c : text) {
      if (IsBlank(c)) {
        m_space = true;
        continue;
      }
      // Written before a new run is opened, so the space between plain text and a link belongs to
      // the run before it and a run never starts with a space.
      if (m_space && m_written) m_line.runs.back().text += ' ';
      if (m_line.runs.empty() || m_line.runs.back().link != m_link)
        m_line.runs.push_back({{}, m_link});
      m_space = false;
      m_written = true;
      m_line.runs.back().text += c;
    }
  }

  // Without visible text the line is dropped, so repeated breaks and empty blocks add no empty
  // lines. The reset also clears the kind and cell position, but not the current link, which may
  // continue on the next line.
  void Break() {
    if (m_written) m_document.lines.push_back(std::move(m_line));
    m_line = {};
    m_space = false;
    m_written = false;
  }

  ReadingDocument& m_document;
  ReadingLine m_line;
  bool m_space = false;
  bool m_written = false;
  // Index into the document's links for text read now, -1 outside any link.
  int m_link = -1;
  std::vector<int> m_links;
  std::vector<OpenTable> m_tables;
  // For each open data cell, the depth of its table.
  std::vector<std::size_t> m_cells;
};

}  // namespace

ReadingDocument ReadingDocumentOf(std::string_view html) {
  std::unique_ptr<GumboOutput, OutputDeleter> output(
      gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()));
  // The parser reports failure by a null result, which must not reach the dereference below.
  if (!output) throw std::bad_alloc();
  ReadingDocument document;
  Reader(document).Read(*output->document);
  return document;
}

std::string LineText(const ReadingLine& line) {
  std::string text;
  for (const ReadingRun& run : line.runs) text += run.text;
  return text;
}

}  // namespace pages
