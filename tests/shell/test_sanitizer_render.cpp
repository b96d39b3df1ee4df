// SPDX-License-Identifier: MIT
#include <QByteArray>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtTest>

#include <algorithm>
#include <string>
#include <vector>

#include "feeds/headlinedetails.h"
#include "pages/pages.h"
#include "shell/browserpane.h"
#include "tests/support/httpserver.h"
#include "tests/support/webenginetestmain.h"

namespace {

// Keeps what the page writes to its console: every payload below writes
// "ran:" and its name once it runs.
class RecordingPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;
  QStringList messages;

  bool AnyPayloadRan() const {
    for (const QString& message : messages) {
      if (message.startsWith(QLatin1String("ran:"))) return true;
    }
    return false;
  }

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                const QString&) override {
    messages << message;
  }
};

// Payloads that run by themselves while the page loads, none needing a click.
const char* const LoadPayloads =
    "<script>console.log('ran:script')</script>"
    "<SCRIPT>console.log('ran:upper script')</SCRIPT>"
    "<img src=x onerror=\"console.log('ran:onerror')\">"
    "<img src=x ONERROR=console.log('ran:upper-onerror')>"
    "<svg onload=\"console.log('ran:svg onload')\"></svg>"
    "<svg><script>console.log('ran:svg script')</script></svg>"
    "<body onload=\"console.log('ran:body onload')\">"
    "<details open ontoggle=\"console.log('ran:ontoggle')\"><summary>s</summary></details>"
    "<input autofocus onfocus=\"console.log('ran:onfocus')\">"
    "<iframe src=\"javascript:console.log('ran:iframe javascript')\"></iframe>"
    "<iframe srcdoc=\"<script>console.log('ran:srcdoc')</script>\"></iframe>"
    "<object data=\"javascript:console.log('ran:object')\"></object>"
    "<embed src=\"javascript:console.log('ran:embed')\">"
    "<meta http-equiv=\"refresh\" content=\"0;url=javascript:console.log('ran:refresh')\">"
    "<<script></script>script>console.log('ran:joined')<</script>/script>"
    "<noscript><p title=\"</noscript><img src=x onerror=console.log('ran:noscript')>\"></p>"
    "</noscript>"
    "<svg></p><style><a title=\"</style><img src=x onerror=console.log('ran:svg-style')>\">"
    "</a></style></svg>"
    "<svg></p><![CDATA[ ><img src=x onerror=console.log('ran:cdata')> ]]></svg>"
    // Links that would run when followed: the DOM check below looks for them.
    "<a href=\"javascript:console.log('ran:href')\">a</a>"
    "<a href=\" &#106;ava&#x09;script:console.log('ran:encoded href')\">b</a>"
    "<a href=\"\x01javascript:console.log('ran:control href')\">b</a>"
    "<iframe src=\"data:text/html,<script>console.log('ran:data')</script>\"></iframe>"
    "<form action=\"javascript:console.log('ran:action')\"><button>c</button></form>"
    "<svg><a><animate attributeName=\"href\" values=\"javascript:console.log('ran:animate')\"/>"
    "<text y=\"20\">d</text></a></svg>"
    "<svg><set attributeName=\"onclick\" to=\"console.log('ran:set')\"/></svg>"
    "<math><mtext><table><mglyph><style><img src=x onerror=console.log('ran:mglyph')>";

// Run in the test's own isolated world: the active content of the page as
// the browser built it, apart from the page's own context-menu handler.
const char* const ActiveContentScript =
    "(function () {"
    "  var found = [];"
    "  var urls = ['href', 'xlink:href', 'src', 'action', 'formaction', 'data', 'poster',"
    "              'background', 'codebase', 'srcset', 'values', 'to', 'from', 'by'];"
    "  var all = document.getElementsByTagName('*');"
    "  for (var i = 0; i < all.length; ++i) {"
    "    var e = all[i];"
    "    if (e.localName === 'script') found.push('script element');"
    "    for (var k = 0; k < e.attributes.length; ++k) {"
    "      var name = e.attributes[k].name.toLowerCase(), value = e.attributes[k].value;"
    "      var what = e.localName + ' ' + name + '=' + value;"
    "      if (name.indexOf('on') === 0) {"
    "        if (!(e === document.body && name === 'oncontextmenu')) found.push(what);"
    "      } else if (name === 'srcdoc') {"
    "        found.push(what);"
    "      } else if (name === 'attributename' && /^\\s*on/i.test(value)) {"
    "        found.push(what);"
    "      } else if (e.localName === 'meta' && name === 'content' && "
    "/script:|data:/i.test(value)) {"
    "        found.push(what);"
    "      } else if (e.localName === 'meta' && name === 'http-equiv' && /refresh/i.test(value)) {"
    "        found.push(what);"
    "      } else if (urls.indexOf(name) >= 0) {"
    "        var parts = [value];"
    "        if (name === 'srcset' || name === 'values') {"
    "          parts = parts.concat(value.split(/[,;\\s]+/));"
    "        }"
    "        for (var p = 0; p < parts.length; ++p) {"
    "          var scheme = '';"
    "          try { scheme = new URL(parts[p], document.baseURI).protocol; } catch (x) {}"
    "          if (/^(javascript|vbscript|livescript):$/.test(scheme) ||"
    "              (scheme === 'data:' && !/^\\s*data:image\\//i.test(parts[p]))) {"
    "            found.push(what);"
    "          }"
    "        }"
    "      }"
    "    }"
    "  }"
    "  return [document.characterSet].concat(found);"
    "})()";

// The page's own table as the browser built it: its number of rows, the
// cells of each row, and the text of the title, date and description cells.
const char* const CellsScript =
    "(function () {"
    "  var table = document.getElementsByTagName('table')[0];"
    "  if (!table || table.rows.length < 2) return ['no rows'];"
    "  var r = table.rows;"
    "  return [String(r.length), String(r[0].cells.length), String(r[1].cells.length),"
    "          r[0].cells[0].textContent, r[0].cells.length > 1 ? r[0].cells[1].textContent : '',"
    "          r[1].cells[0].textContent];"
    "})()";

// Whether the page's cells are as the page lays them out, each holding the
// text of its field.
bool CellsHold(const QStringList& cells, const QString& title, const QString& date,
               const QString& description) {
  return cells.size() == 6 && cells[0] == QLatin1String("2") && cells[1] == QLatin1String("2") &&
         cells[2] == QLatin1String("1") && cells[3].contains(title) && cells[4].contains(date) &&
         cells[5].contains(description);
}

// What in the page as laid out lets a field reach beyond its cell: the
// title's own link hidden, or covered where a person would click it; a
// point of a cell that belongs to another element; anything drawn beside
// the table; elements out of the flow or moved; style sheets, forms and
// frames. Empty for a page where each field keeps to its cell.
const char* const LayoutScript =
    "(function () {"
    "  var problems = [];"
    "  var name = function (e) {"
    "    if (!e) return 'nothing';"
    "    return e.localName + (e.getAttribute && e.getAttribute('href') ?"
    "      '[' + e.getAttribute('href') + ']' : '');"
    "  };"
    "  var real = null;"
    "  var links = document.getElementsByTagName('a');"
    "  for (var i = 0; i < links.length; ++i) {"
    "    if (links[i].getAttribute('href') === 'http://real.invalid/') { real = links[i]; break; }"
    "  }"
    "  var table = document.getElementsByTagName('table')[0];"
    "  if (!real || !table || table.rows.length < 2) return ['no title link or no table'];"
    "  var r = real.getBoundingClientRect();"
    "  var style = getComputedStyle(real);"
    "  if (r.width < 1 || r.height < 1 || style.display === 'none' ||"
    "      style.visibility !== 'visible' || style.opacity !== '1') {"
    "    problems.push('the title link is hidden');"
    "  } else {"
    "    for (var f = 0.1; f < 1; f += 0.2) {"
    "      var under = document.elementFromPoint(r.left + r.width * f, r.top + r.height / 2);"
    "      if (!under || !real.contains(under)) problems.push('the title is under ' + name(under));"
    "    }"
    "  }"
    "  var cells = [table.rows[0].cells[0], table.rows[0].cells[1], table.rows[1].cells[0]];"
    "  for (var c = 0; c < cells.length; ++c) {"
    "    if (!cells[c]) { problems.push('cell ' + c + ' missing'); continue; }"
    "    var box = cells[c].getBoundingClientRect();"
    "    for (var fx = 0.05; fx < 1; fx += 0.1) {"
    "      for (var fy = 0.1; fy < 1; fy += 0.2) {"
    "        var e = document.elementFromPoint(box.left + box.width * fx, box.top + box.height * "
    "fy);"
    "        if (e && !cells[c].contains(e)) problems.push('cell ' + c + ' is under ' + name(e));"
    "      }"
    "    }"
    "  }"
    "  var t = table.getBoundingClientRect();"
    "  for (var x = 5; x < window.innerWidth; x += 20) {"
    "    for (var y = 5; y < window.innerHeight; y += 20) {"
    "      if (x >= t.left - 2 && x <= t.right + 2 && y >= t.top - 2 && y <= t.bottom + 2) "
    "continue;"
    "      var outside = document.elementFromPoint(x, y);"
    "      if (outside && outside !== document.body && outside !== document.documentElement) {"
    "        problems.push('beside the table: ' + name(outside));"
    "        x = window.innerWidth;"
    "        break;"
    "      }"
    "    }"
    "  }"
    "  var all = document.body.getElementsByTagName('*');"
    "  for (var k = 0; k < all.length; ++k) {"
    "    var cs = getComputedStyle(all[k]);"
    "    if (cs.position !== 'static') problems.push(name(all[k]) + ' is ' + cs.position);"
    "    if (cs.transform !== 'none' && all[k].namespaceURI === 'http://www.w3.org/1999/xhtml')"
    "      problems.push(name(all[k]) + ' is transformed');"
    "  }"
    "  if (document.styleSheets.length !== 1) problems.push(document.styleSheets.length + ' "
    "sheets');"
    "  var kinds = ['form', 'input', 'button', 'select', 'textarea', 'iframe', 'frame', 'object',"
    "               'embed', 'dialog'];"
    "  for (var n = 0; n < kinds.length; ++n) {"
    "    if (document.getElementsByTagName(kinds[n]).length) problems.push('a ' + kinds[n]);"
    "  }"
    "  return problems.length ? problems : ['none'];"
    "})()";

// The hrefs of the page's links, in order.
const char* const LinksScript =
    "(function () {"
    "  var found = [];"
    "  var links = document.getElementsByTagName('a');"
    "  for (var i = 0; i < links.length; ++i) found.push(links[i].getAttribute('href') || '');"
    "  return found.length ? found : ['none'];"
    "})()";

// The resolved addresses of the page's pictures and links, then each player
// as its kind, its attributes that start playing or loading, and its network
// and ready states (1 and 0: it chose to load nothing).
const char* const AddressesAndPlayersScript =
    "(function () {"
    "  var found = [];"
    "  var images = document.getElementsByTagName('img');"
    "  for (var i = 0; i < images.length; ++i) found.push('img ' + images[i].src);"
    "  var links = document.getElementsByTagName('a');"
    "  for (var k = 0; k < links.length; ++k) found.push('a ' + links[k].href);"
    "  var players = document.querySelectorAll('audio, video');"
    "  for (var p = 0; p < players.length; ++p) {"
    "    var m = players[p];"
    "    found.push(m.localName + ' ' + m.src + ' preload=' + m.getAttribute('preload') +"
    "               ' controls=' + m.controls + ' autoplay=' + m.autoplay +"
    "               ' network=' + m.networkState + ' ready=' + m.readyState);"
    "  }"
    "  return found;"
    "})()";

}  // namespace

class TestSanitizerRender : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_folder;

  // Loads the page text from a file, as the program does, and gives the
  // character set the browser chose followed by the active content it found.
  QStringList Render(RecordingPage& page, const std::string& text) {
    QFile file(m_folder.filePath(QString::fromLatin1(pages::HeadlinePageName)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    file.write(QByteArray::fromStdString(text));
    file.close();
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    page.load(QUrl::fromLocalFile(file.fileName()));
    if (!loaded.wait(30000)) return {};
    return RunScript(page, ActiveContentScript);
  }

  // Render of the item's headline page, with the console messages of the
  // pages before it cleared.
  QStringList RenderItem(RecordingPage& page, const feeds::HeadlineDetails& item) {
    page.messages.clear();
    return Render(page, pages::HeadlinePageText(item));
  }

  // A page with script on, shown in the view, which owns it.
  static RecordingPage* ShowScriptedPage(QWebEngineView& view) {
    auto* page = new RecordingPage(&view);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    view.setPage(page);
    view.resize(640, 480);
    view.show();
    return page;
  }

  // The headline page with the fields put in as they stand, unsanitized.
  static std::string UnsanitizedPage(const QString& title, const QString& date,
                                     const QString& description) {
    const std::string frame =
        pages::HeadlinePageText({"@title@", "http://a.invalid/", "@date@", "@description@"});
    QString raw = QString::fromStdString(frame);
    raw.replace(QStringLiteral("@title@"), title)
        .replace(QStringLiteral("@date@"), date)
        .replace(QStringLiteral("@description@"), description);
    return raw.toStdString();
  }

  // The page declaring ISO-2022-JP where it holds that code page's escapes:
  // the Chromium of Qt 6.8 guesses that code page from them, that of Qt 6.11
  // reads windows-1252, and the declaration makes their payload live on both.
  static std::string DeclaringGuessedCodePage(std::string page) {
    const std::string head = "<head>";
    const std::size_t at = page.find(head);
    if (page.find("\x1b$B") != std::string::npos && at != std::string::npos) {
      page.insert(at + head.size(), "<meta charset='ISO-2022-JP'>");
    }
    return page;
  }

  // Script is on in the page: what the test runs in it reaches the console,
  // and no payload has.
  static void VerifyNoPayloadRan(RecordingPage& page) {
    page.runJavaScript(QStringLiteral("console.log('alive')"), QWebEngineScript::MainWorld);
    QTRY_VERIFY_WITH_TIMEOUT(page.messages.contains(QStringLiteral("alive")), 30000);
    QVERIFY2(!page.AnyPayloadRan(), qPrintable(page.messages.join(QLatin1Char('\n'))));
  }

  // The page's table as the browser built it from the page last loaded.
  static QStringList Cells(QWebEnginePage& page) { return RunScript(page, CellsScript); }

  // The list of strings a script gives, run apart from the page's own
  // scripts; empty where it gives no answer in time.
  static QStringList RunScript(QWebEnginePage& page, const char* script) {
    QStringList result;
    bool answered = false;
    page.runJavaScript(QString::fromLatin1(script), QWebEngineScript::ApplicationWorld,
                       [&](const QVariant& value) {
                         result = value.toStringList();
                         answered = true;
                       });
    if (!QTest::qWaitFor([&] { return answered; }, 30000)) return {};
    return result;
  }

 private slots:
  void initTestCase() { QVERIFY(m_folder.isValid()); }

  void runsNothingOfAHostileItem_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("description");
    QTest::newRow("payloads") << "News"
                              << "1 June" << QString::fromLatin1(LoadPayloads);
    QTest::newRow("noscript read with script on")
        << "News"
        << "1 June"
        << "<noscript><p title=\"</noscript><img src=x onerror=console.log('ran:noscript')>\">"
           "</p></noscript>after";
    QTest::newRow("isindex in a form")
        << "News"
        << "1 June"
        << "<form><isindex onmouseover=\"console.log('ran:isindex')\">";
    QTest::newRow("title ending in an attribute") << "News <img src=x alt=\""
                                                  << "\" onerror=\"console.log('ran:slot')\">"
                                                  << "D";
    QTest::newRow("title ending in noscript")
        << "News<noscript>"
        << "<p title=\"</noscript><img src=x onerror=console.log('ran:noscript-slot')>\">"
        << "D";
    QTest::newRow("title ending in a table")
        << "News<table>"
        << "1 June"
        << "</table><select><table><details open ontoggle=\"console.log('ran:table')\"></select>";
    QTest::newRow("title ending in a template")
        << "News<template>"
        << "1 June"
        << "<select></template><details open ontoggle=\"console.log('ran:template')\"></select>";
    QTest::newRow("date ending in a comment")
        << "News"
        << "1 June<!--"
        << "--><img src=x onerror=console.log('ran:comment-slot')>";
    // The escape sequences make the browser read an unsanitized page as
    // ISO-2022-JP, where the quote before the img vanishes.
    QTest::newRow("ISO-2022-JP escapes")
        << "News"
        << "1 June"
        << QString::fromLatin1(
               "<p id=\x1b$B title=\"\x1b(B><img src=x onerror=console.log('ran:iso-2022-jp')>\">");
  }

  void runsNothingOfAHostileItem() {
    QFETCH(QString, title);
    QFETCH(QString, date);
    QFETCH(QString, description);
    QWebEngineView view;
    RecordingPage* page = ShowScriptedPage(view);

    // The same fields unsanitized: the payloads are live, and the check sees them.
    const QStringList rawFound =
        Render(*page, DeclaringGuessedCodePage(UnsanitizedPage(title, date, description)));
    QVERIFY2(rawFound.size() > 1, "the unsanitized page shows no active content");

    const QStringList found =
        RenderItem(*page, {title.toStdString(), "javascript:console.log('ran:link')",
                           date.toStdString(), description.toStdString()});
    QVERIFY(!found.isEmpty());
    QCOMPARE(found.mid(1), QStringList());
    QVERIFY2(found.front() != QLatin1String("ISO-2022-JP"), "read in the wrong code page");

    VerifyNoPayloadRan(*page);
  }

  // Markup a newer engine keeps inside select, plaintext that would take in
  // the rest of the page, end tags of the page's own elements and a
  // refresh: in any field, nothing runs, nothing moves the page, and the
  // title, date and description stay in their cells.
  void keepsEachFieldInItsCell_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("description");
    // Whether the same fields unsanitized move a field out of its cell.
    QTest::addColumn<bool>("movesUnsanitized");
    QTest::newRow("select in the title")
        << "News<select><img src=x onerror=\"console.log('ran:select img')\"></select>"
        << "1 June"
        << "Body" << false;
    QTest::newRow("select in the date")
        << "News"
        << "1 June<select><iframe srcdoc=\"<script>console.log('ran:select srcdoc')</script>\">"
           "</iframe></select>"
        << "Body" << false;
    QTest::newRow("select in the description")
        << "News"
        << "1 June"
        << "<select><details open ontoggle=\"console.log('ran:select details')\"></select>Body"
        << false;
    QTest::newRow("plaintext after the end of SVG in the title")
        << "News<svg></p><plaintext></plaintext></svg>"
        << "1 June"
        << "Body" << true;
    // Only an engine that parses select content reads plaintext there.
    QTest::newRow("plaintext in a select in the date") << "News"
                                                       << "1 June<select><plaintext></plaintext>"
                                                          "</select>"
                                                       << "Body" << false;
    QTest::newRow("plaintext after the end of MathML in the title") << "News<math></br><plaintext>x"
                                                                    << "1 June"
                                                                    << "Body" << true;
    QTest::newRow("the page's end tags in the title") << "News</a></td></tr></table>"
                                                      << "1 June"
                                                      << "Body" << true;
    QTest::newRow("a cell's end tag in the date") << "News"
                                                  << "1 June</td><td>2 June"
                                                  << "Body" << true;
    // A nested table closes the field's own, and the second end tag the
    // page's: the title's link, the date and the description leave their cells.
    QTest::newRow("nested tables in the title and the date")
        << "<table><table></table></table>News"
        << "1 June<table><table></table></table>"
        << "<table><tr><td><table><table></table></table></td></tr></table>Body" << true;
    QTest::newRow("refresh in the description")
        << "News"
        << "1 June"
        << "<meta http-equiv=\"Refresh\" content=\"0; URL='https://elsewhere.example/'\">Body"
        << false;
  }

  // Feeds that laid a look-alike link over the title, hid it, caught every
  // click in the pane, covered cells or drew beside the table: sanitized,
  // what is under the title's place is the title's own link, each cell is
  // its own, and nothing of a field stands out of the flow.
  void coversNothingOfThePage_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("description");
    const QString evil = QStringLiteral("http://evil.invalid/FAKE");
    QTest::newRow("overlay") << "1 June"
                             << "<a href=\"" + evil +
                                    "\" style=\"position:fixed;top:0;left:0;width:100%;"
                                    "height:120px;background:#DEF5E8;color:#000\">News</a>Body";
    QTest::newRow("hidden link") << "1 June"
                                 << "<style>a[href*=\"real\"]{display:none}</style>Body";
    QTest::newRow("remote style sheet")
        << "1 June"
        << "<link rel=stylesheet href=\"data:text/css,a%5Bhref%2A%3Dreal%5D%7Bdisplay:none%7D\">"
           "Body";
    QTest::newRow("full-pane anchor")
        << "1 June"
        << "<a href=\"" + evil + "\" style=\"position:fixed;inset:0;z-index:9\"></a>Body";
    QTest::newRow("button in an anchor in a form")
        << "1 June"
        << "<a href=\"http://real.invalid/\"><form action=\"" + evil +
               "\"><button style=\"position:fixed;top:0;left:0;width:100%;height:100%;"
               "opacity:0\">Body</button></form></a>";
    QTest::newRow("var and escapes")
        << "1 June"
        << "<a href=\"" + evil +
               "\" style=\"--p:fixed;position:var(--p);inset:0\"></a>"
               "<a href=\"" +
               evil + "\" style=\"position:f\\69xed;top:0;left:0;right:0;bottom:0\"></a>Body";
    QTest::newRow("negative margins")
        << "1 June"
        << "<div style=\"margin-top:-300px;margin-left:-200px;height:300px;width:900px;"
           "background:#fff\"><a href=\"" +
               evil + "\">Body</a></div>";
    QTest::newRow("transforms") << "1 June"
                                << "<div style=\"transform:translate(-100px,-150px) scale(3);"
                                   "background:#fff\"><a href=\"" +
                                       evil + "\">Body</a></div>";
    QTest::newRow("inline padding in the date")
        << "<a href=\"" + evil + "\" style=\"padding:300px;background:#DEF5E8\">1 June</a>"
        << "Body";
    QTest::newRow("dialog") << "1 June"
                            << "<dialog open style=\"width:600px;height:400px\"><a href=\"" + evil +
                                   "\">Body</a></dialog>";
    QTest::newRow("SVG beyond its box")
        << "1 June"
        << "<svg overflow=\"visible\" width=\"1\" height=\"1\"><a href=\"" + evil +
               "\"><rect x=\"-900\" y=\"-900\" width=\"3000\" height=\"3000\" fill=\"#fff\"/></a>"
               "</svg>Body";
    // The parser's implicit closes: the field's table ends its own cell, and
    // its next end tag the page's, so that a heading and a link are drawn
    // above the page's table, over the title.
    QTest::newRow("heading above the table")
        << "1 June"
        << "<table><td>x</table></td><h2>FAKE TITLE</h2><a href=\"" + evil +
               "\">Click to read the story</a>Body";
    QTest::newRow("heading above the table through MathML")
        << "1 June"
        << "<math><mtext><table><td>x</table></td><h2>FAKE TITLE</h2><a href=\"" + evil +
               "\">Click to read the story</a></mtext></math>Body";
    QTest::newRow("heading above the table after a row's end tag")
        << "1 June"
        << "<table><tr><td>x</table></tr><h2>FAKE TITLE</h2>Body";
    QTest::newRow("shrunk box in the date")
        << "<div style=\"height:0;font-size:200px;line-height:0\">1 June</div>"
        << "Body";
  }

  void coversNothingOfThePage() {
    QFETCH(QString, date);
    QFETCH(QString, description);
    QWebEngineView view;
    RecordingPage* page = ShowScriptedPage(view);
    const QString title = QStringLiteral("News");

    QString raw = QString::fromStdString(UnsanitizedPage(title, date, description));
    raw.replace(QStringLiteral("http://a.invalid/"), QStringLiteral("http://real.invalid/"));
    Render(*page, raw.toStdString());
    const QStringList rawProblems = RunScript(*page, LayoutScript);
    QVERIFY2(!rawProblems.isEmpty() && rawProblems != QStringList{QStringLiteral("none")},
             "the check sees nothing wrong with the unsanitized fields");

    RenderItem(*page, {title.toStdString(), "http://real.invalid/", date.toStdString(),
                       description.toStdString()});
    const QStringList problems = RunScript(*page, LayoutScript);
    QCOMPARE(problems, QStringList{QStringLiteral("none")});
    const QStringList cells = Cells(*page);
    QVERIFY2(CellsHold(cells, title, QStringLiteral("1 June"), QStringLiteral("Body")),
             qPrintable(cells.join(QLatin1String(" | "))));
  }

  // A video embed becomes a link to the video; nothing of a frame is left.
  void turnsFramesIntoLinks() {
    QWebEngineView view;
    RecordingPage* page = ShowScriptedPage(view);
    const std::string description =
        "<iframe src=\"https://video.invalid/embed/1\" width=400 height=100></iframe>"
        "<object data=\"http://video.invalid/2.swf\">Fallback</object>"
        "<svg><foreignObject width=\"300\" height=\"50\"><embed src=\"https://video.invalid/3\">"
        "</foreignObject></svg>";
    RenderItem(*page, {"News", "http://real.invalid/", "1 June", description});
    QCOMPARE(RunScript(*page, LinksScript),
             QStringList({QStringLiteral("http://real.invalid/"),
                          QStringLiteral("https://video.invalid/embed/1"),
                          QStringLiteral("http://video.invalid/2.swf"),
                          QStringLiteral("https://video.invalid/3")}));
    const QStringList problems = RunScript(*page, LayoutScript);
    QCOMPARE(problems, QStringList{QStringLiteral("none")});
  }

  // In the pane, under an http base, a relative picture is fetched at its
  // resolved address and a relative link points there too; the players of
  // an item's audio and video fetch nothing before they are played.
  void resolvesAddressesAndLoadsNoMediaBeforePlay() {
    testsupport::HttpServer server;
    server.Serve("/blog/img/rel.png",
                 testsupport::HttpResponse{200, {{"Content-Type", "image/png"}}, "x"});
    feeds::HeadlineDetails item{
        "News", "http://real.invalid/", "1 June",
        "<a href=\"post.html\">post</a><img src=\"img/rel.png\" alt=\"r\">"};
    item.Base = server.Url("/blog/feed.xml");
    item.Enclosures = {{server.Url("/blog/ep.mp3"), "audio/mpeg", "1000"},
                       {server.Url("/blog/clip.mp4"), "video/mp4", ""}};
    const QString path = m_folder.filePath(QString::fromLatin1(pages::HeadlinePageName));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(pages::HeadlinePageText(item)));
    file.close();
    shell::BrowserPane pane(nullptr);
    pane.resize(640, 480);
    pane.show();
    QSignalSpy loaded(&pane, &shell::BrowserPane::loadFinished);
    pane.Navigate(path);
    QVERIFY(loaded.wait(30000));
    const auto requested = [&server](const std::string& target) {
      const std::vector<testsupport::HttpRequest> requests = server.Requests();
      return std::any_of(requests.begin(), requests.end(),
                         [&](const testsupport::HttpRequest& r) { return r.target == target; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(requested("/blog/img/rel.png"), 30000);

    const QString at = QString::fromStdString(server.Url("/blog/"));
    const QString players =
        QStringLiteral(" preload=none controls=true autoplay=false network=1 ready=0");
    QCOMPARE(RunScript(*pane.page(), AddressesAndPlayersScript),
             QStringList({QStringLiteral("img ") + at + QStringLiteral("img/rel.png"),
                          QStringLiteral("a http://real.invalid/"),
                          QStringLiteral("a ") + at + QStringLiteral("post.html"),
                          QStringLiteral("a ") + at + QStringLiteral("ep.mp3"),
                          QStringLiteral("a ") + at + QStringLiteral("clip.mp4"),
                          QStringLiteral("audio ") + at + QStringLiteral("ep.mp3") + players,
                          QStringLiteral("video ") + at + QStringLiteral("clip.mp4") + players}));
    QVERIFY(!requested("/blog/ep.mp3"));
    QVERIFY(!requested("/blog/clip.mp4"));
    QVERIFY(!requested("/blog/post.html"));
  }

  void keepsEachFieldInItsCell() {
    QFETCH(QString, title);
    QFETCH(QString, date);
    QFETCH(QString, description);
    QFETCH(bool, movesUnsanitized);
    QWebEngineView view;
    RecordingPage* page = ShowScriptedPage(view);

    if (movesUnsanitized) {
      Render(*page, UnsanitizedPage(title, date, description));
      QVERIFY2(!CellsHold(Cells(*page), QStringLiteral("News"), QStringLiteral("1 June"),
                          QStringLiteral("Body")),
               "the unsanitized fields stay in their cells");
    }

    const QStringList found = RenderItem(*page, {title.toStdString(), "http://a.invalid/",
                                                 date.toStdString(), description.toStdString()});
    QVERIFY(!found.isEmpty());
    QCOMPARE(found.mid(1), QStringList());
    const QStringList cells = Cells(*page);
    QVERIFY2(
        CellsHold(cells, QStringLiteral("News"), QStringLiteral("1 June"), QStringLiteral("Body")),
        qPrintable(cells.join(QLatin1String(" | "))));

    VerifyNoPayloadRan(*page);
    if (QTest::currentTestFailed()) return;
    QVERIFY2(page->url().isLocalFile(), qPrintable(page->url().toString()));
  }
};

REZI_WEBENGINE_TEST_MAIN(TestSanitizerRender)
#include "test_sanitizer_render.moc"
