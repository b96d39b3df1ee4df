// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hostile {

// Whether a browser following this URL (character references already decoded)
// would run script: a javascript: or vbscript: scheme, or a data: URL of an
// HTML or XML document (a media type the browser cannot read is plain
// text). An image load (img src, srcset, poster) runs no script even from SVG.
bool UrlRunsScript(std::string_view url, bool loadedAsImage = false);

// What in an HTML page could run script once a browser with script switched
// on shows it, as that browser would parse it: script elements, handler
// attributes (but the page's own context-menu handler on body), srcdoc, URL
// attributes with a script URL, any meta refresh, SVG animation of handlers
// or links, noscript content that the script-on reading ends elsewhere, and
// an escape byte that could switch the page to ISO-2022-JP. One line per
// finding; none for a page that runs no script of its fields.
std::vector<std::string> ActiveContent(std::string_view page);

// The cells of the page's table ("row,column", from 1) whose text holds the
// given text, separated by blanks; empty where no cell does.
std::string CellHolding(std::string_view page, std::string_view text);

}  // namespace hostile
