// SPDX-License-Identifier: MIT
#include "pages/sanitizer.h"

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/text.h"
#include "feeds/htmltext.h"
#include "pages/htmltokens.h"
#include "pages/pages.h"
#include "tests/hostile/activecontent.h"

namespace {

using namespace std::string_view_literals;
using feeds::html::LocalName;
using feeds::html::TrimmedHtmlWhitespace;
using pages::SanitizeLink;
using pages::SanitizeMarkup;
using testing::IsEmpty;

constexpr const char* Slots[] = {"@title@", "@date@", "@description@"};

// The headline page with the field in one of its places and the names of
// the other places as their texts.
std::string PageWith(std::string_view field, std::string_view slot) {
  std::string page = pages::HeadlinePageText({Slots[0], "http://a.invalid/", Slots[1], Slots[2]});
  page.replace(page.find(slot), slot.size(), field);
  return page;
}

// What in a sanitized field could still run, as two readers see it that
// judge apart from the sanitizer: a whole HTML5 parse of the page with the
// field in each of its places, and the tag scan of every '<' and letter,
// wherever it stands, judged here on its raw text.
std::vector<std::string> ActiveIn(std::string_view field) {
  std::vector<std::string> found;
  for (const char* slot : Slots) {
    for (const std::string& finding : hostile::ActiveContent(PageWith(field, slot))) {
      found.push_back(std::string(slot) + " " + finding);
    }
  }
  constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();
  for (const pages::html::Tag& tag : pages::html::ScanTags(field, unbounded, unbounded).tags) {
    if (tag.endTag) continue;
    if (tag.name == "script" || tag.name == "plaintext") found.push_back("<" + tag.name + ">");
    for (const pages::html::Attribute& attribute : tag.attributes) {
      const std::string name =
          LocalName(field.substr(attribute.nameBegin, attribute.nameEnd - attribute.nameBegin));
      const std::string_view value = attribute.RawValue(field);
      const bool image = name == "srcset" || (name == "src" && tag.name == "img");
      if (name.starts_with("on") || name == "srcdoc" ||
          (tag.name == "meta" && name == "http-equiv" &&
           LocalName(TrimmedHtmlWhitespace(value)) == "refresh") ||
          ((name == "href" || name == "src" || name == "action" || name == "formaction" ||
            name == "data" || name == "srcset") &&
           hostile::UrlRunsScript(value, image))) {
        found.push_back("<" + tag.name + "> " + name + "=" + std::string(value));
      }
    }
  }
  return found;
}

// The places of the page whose text a field moved: each of the other
// fields' texts stays in its own cell, and so does the text right after the
// field.
std::vector<std::string> PlacesMovedBy(std::string_view field) {
  constexpr const char* cells[] = {"1,1", "1,2", "2,1"};
  constexpr std::string_view after = "@after@";
  std::vector<std::string> moved;
  for (std::size_t place = 0; place < 3; ++place) {
    const std::string page = PageWith(std::string(field) + std::string(after), Slots[place]);
    for (std::size_t other = 0; other < 3; ++other) {
      const bool own = other == place;
      const std::string cell = hostile::CellHolding(page, own ? after : Slots[other]);
      if (cell != cells[other]) {
        moved.push_back(std::string(own ? "what follows it" : Slots[other]) + " in " + cell +
                        " with the field in " + Slots[place]);
      }
    }
  }
  return moved;
}

// What holds for any correct sanitizing of a field, whatever the parser's
// version: nothing active, every field in its place, sanitizing again
// changes nothing.
void ExpectHarmless(std::string_view out) {
  EXPECT_THAT(ActiveIn(out), IsEmpty()) << out;
  EXPECT_THAT(PlacesMovedBy(out), IsEmpty()) << out;
  EXPECT_EQ(SanitizeMarkup(out), out) << "the result still has active content";
}

// The checks above find what they look for in fields left as they came.
TEST(Sanitizer, checksSeeActiveContentAndMovedFields) {
  for (std::string_view field :
       {"<img src=x onerror=alert(1)>"sv, "<!-- <script>x</script> -->"sv, "<select><plaintext>"sv,
        "<meta http-equiv=refresh content=30>"sv, "<a href=\" javascript:x\">"sv,
        "<i title=\"<iframe srcdoc=x>\">"sv}) {
    EXPECT_THAT(ActiveIn(field), testing::Not(IsEmpty())) << field;
  }
  // A vertical tab is no whitespace to the tokenizer: this names no script.
  EXPECT_THAT(ActiveIn("<script\v>x</script\v>"), IsEmpty());
  for (std::string_view field : {"</a></td></tr></table>"sv, "x<plaintext>"sv, "x</td><td>y"sv,
                                 "x<table><tr><td>"sv, "<table><td>x</table></td>"sv}) {
    EXPECT_THAT(PlacesMovedBy(field), testing::Not(IsEmpty())) << field;
  }
  EXPECT_THAT(PlacesMovedBy("<b>News</b><table><tr><td>x</td></tr></table>"), IsEmpty());
}

struct Case {
  std::string_view input;
  std::string_view expected;
};

// Checks a table of cases, and that what comes out is clean by the same rules.
void ExpectSanitized(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(std::string(c->input));
    const std::string out = SanitizeMarkup(c->input);
    EXPECT_EQ(out, c->expected);
    ExpectHarmless(out);
  }
}

template <std::size_t N>
void ExpectSanitized(const Case (&cases)[N]) {
  ExpectSanitized(cases, cases + N);
}

TEST(Sanitizer, keepsEveryByteOfMarkupWithoutActiveContent) {
  constexpr std::string_view benign[] = {
      "",
      "Plain text, with \"quotes\" and it's",
      "Fish & Chips &amp; peas; 1 < 2 > 0; a <",
      "<p>Para <b>bold</b> <i>it</i><br/>line</p>",
      "<p>open paragraph <b>open bold",
      "<ul><li>one<li>two",
      "a</b>stray end tags</p>",
      "first line\r\nsecond\nthird\r\tindented",
      "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac and a bad byte \xff",
      "with a NUL \0 inside"sv,
      "<a href=\"https://example.org/a?b=1&amp;c=2\" title=\"it's\">link</a>",
      "<a href=\"/relative/javascript:path\">x</a> <a href=\"mailto:a@example.org\">m</a>",
      "<img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"JavaScript: The Good Parts\">",
      "<img src=\"data:image/svg+xml,<svg/>\">",
      "<div style=\"color:red\">x</div><blockquote cite=\"https://example.org/\">q</blockquote>",
      "<table><tr><td>cell</td></tr></table>",
      "<noscript><img src=\"lazy.jpg\"></noscript>",
      "<svg width=\"10\"><title>Icon</title><circle r=\"2\"/></svg><p>after",
      "<math><mi>x</mi><mo>+</mo></math>",
      "<svg><![CDATA[ 1 < 2 ]]></svg>",
      "<template><p>x</p></template>",
      "<!-- a comment --><p title=\"a < b\">x</p>",
      "<title>t</title><xmp><b></xmp>",
      "<meta name=\"author\" content=\"A. Writer\"><meta http-equiv=\"content-language\" "
      "content=\"en\">",
      "<table><tr><td>own cell</td></tr></table><p>after</p></p>",
      "<a href=\"https://example.org/\">own link</a>",
      "<svg><foreignObject><p>x</p></foreignObject></svg>",
  };
  for (std::string_view input : benign) {
    SCOPED_TRACE(std::string(input));
    EXPECT_EQ(SanitizeMarkup(input), input);
  }
}

TEST(Sanitizer, removesScriptElementsWithTheirContent) {
  const Case cases[] = {
      {"before<script>alert(1)</script>after", "beforeafter"},
      {"<SCRIPT>alert(1)</SCRIPT>a", "a"},
      {"<ScRiPt src=//x.example/a.js></sCrIpT>b", "b"},
      {"<script\n>alert(1)</script >c", "c"},
      {"<script>document.write('</scr'+'ipt>')</script>d", "d"},
      {"<p>a<script>alert(1)", "<p>a"},
      {"<svg><script>alert(1)</script></svg>e", "<svg></svg>e"},
      {"<svg><script href=\"data:,alert(1)\"/></svg>f", "<svg></svg>f"},
      {"<math><script>alert(1)</script></math>g", "<math></math>g"},
  };
  ExpectSanitized(cases);
}

TEST(Sanitizer, removesEventHandlerAttributes) {
  const Case cases[] = {
      {"<img src=x onerror=alert(1)>", "<img src=x >"},
      {"<img src=x onerror  =  alert(1)>", "<img src=x >"},
      {"<img src=x ONERROR=\"alert(1)\" alt=y>", "<img src=x  alt=y>"},
      // The second one counts once the first is gone.
      {"<img src=x onerror=alert(1) onerror=alert(2)>", "<img src=x  >"},
      {"<svg onload=alert(1)></svg>", "<svg ></svg>"},
      {"<details open ontoggle=alert(1)>", "<details open >"},
      // A dropped duplicate leaves the next attribute's name as it is.
      {"<a title=x title=y href=\"javascript:alert(1)\">z</a>", "<a title=x title=y >z</a>"},
      // Attributes of a late body or html tag go to the page's own elements.
      {"text<body onload=alert(1)>", "text"},
      {"<html onclick=alert(1)>text", "text"},
      {"<!--><img src=x onerror=alert(1)>-->", "<!--><img src=x >-->"},
      {"<!--a--!><img src=x onerror=alert(1)>", "<!--a--!><img src=x >"},
      {"<?x ><img src=x onerror=alert(1)>", "<?x ><img src=x >"},
  };
  ExpectSanitized(cases);
}

TEST(Sanitizer, removesUrlsWhoseSchemeRunsScript) {
  const Case cases[] = {
      {"<a href=\"javascript:alert(1)\">x</a>", "<a >x</a>"},
      {"<a href=JAVASCRIPT:alert(1)>x</a>", "<a >x</a>"},
      {"<a href=\" \tjavascript:alert(1)\">x</a>", "<a >x</a>"},
      {"<a href=\"\x01javascript:alert(1)\">x</a>", "<a >x</a>"},
      {"<a href=\"java\nscript:alert(1)\">x</a>", "<a >x</a>"},
      {"<a href=\" jav&#x09;ascript:alert(1)\">x</a>", "<a >x</a>"},
      {"<a href=\"&#106;avascript:alert(1)\">x</a>", "<a >x</a>"},
      {"<a href=\"javascript&#58alert(1)\">x</a>", "<a >x</a>"},
      {"<a href=\"java&Tab;script&colon;alert(1)\">x</a>", "<a >x</a>"},
      {"<a href=\"javascript&NewLine;:alert(1)\">x</a>", "<a >x</a>"},
      {"<a href=\"&#x6A&#x61&#x76&#x61&#x73&#x63&#x72&#x69&#x70&#x74&#x3A;alert(1)\">x</a>",
       "<a >x</a>"},
      {"<a href=\"vbscript:msgbox(1)\">x</a><a href=\"livescript:x\">y</a>", "<a >x</a><a >y</a>"},
      {"<a href=\"data:text/html;base64,PHNjcmlwdD4=\">x</a>", "<a >x</a>"},
      {"<embed src=\"data:image/svg+xml,<svg onload=alert(1)>\">", ""},
      // Any XML type is shown as a document whose script runs.
      {"<iframe src=\"data:image/x+xml,<svg onload=alert(1)>\"></iframe>", ""},
      {"<a href=\"data:image/svg+xml;base64,PHN2Zz4=\">x</a><img src=\"data:image/x+xml,x\">",
       "<a >x</a><img src=\"data:image/x+xml,x\">"},
      {"<iframe src=\"data:text/html,<script>alert(1)</script>\"></iframe>", ""},
      {"<form action=\"javascript:alert(1)\"><button formaction=\"javascript:alert(2)\">b</button>"
       "</form>",
       "b"},
      {"<iframe src=\"javascript:alert(1)\"></iframe>", ""},
      {"<object data=\"javascript:alert(1)\"></object><embed src=\"javascript:alert(1)\">", ""},
      {"<object><param name=movie value=\"javascript:alert(1)\"></object>", ""},
      {"<base href=\"javascript:alert(1)//\">", ""},
      {"<link rel=stylesheet href=\"javascript:alert(1)\">", ""},
      {"<video poster=\"javascript:alert(1)\"></video>", "<video ></video>"},
      {"<table background=\"javascript:alert(1)\"><tr><td>x</td></tr></table>",
       "<table ><tr><td>x</td></tr></table>"},
      {"<img srcset=\"a.png 1x, javascript:alert(1) 2x\">", "<img >"},
      {"<svg><a xlink:href=\"javascript:alert(1)\"><text>x</text></a></svg>",
       "<svg><a ><text>x</text></a></svg>"},
      {"<math href=\"javascript:alert(1)\">x</math>", "<math >x</math>"},
  };
  ExpectSanitized(cases);
}

TEST(Sanitizer, removesOtherCarriersOfScript) {
  const Case cases[] = {
      {"<iframe srcdoc=\"<script>alert(1)</script>\"></iframe>", ""},
      {"<meta http-equiv=Refresh content=\"0; URL='javascript:alert(1)'\">", ""},
      {"<svg><animate attributeName=href to=\"javascript:alert(1)\"/></svg>",
       "<svg><animate attributeName=href /></svg>"},
      {"<svg><animate attributeName=href values=\"x;java&#9;script:alert(1)\"/></svg>",
       "<svg><animate attributeName=href /></svg>"},
      {"<svg><set attributeName=\"onmouseover\" to=\"alert(1)\"/></svg>",
       "<svg><set  to=\"alert(1)\"/></svg>"},
  };
  ExpectSanitized(cases);
}

// Where readings of the same text differ (script on or off, SVG breakouts),
// what they disagree on goes.
TEST(Sanitizer, removesWhatParsersReadDifferently) {
  const Case cases[] = {
      // With script on, the noscript text ends inside the attribute.
      {"<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></p></noscript>after",
       "><img src=x >\"></p></noscript>after"},
      {"<noscript><form></noscript><form action=\"javascript:alert(1)\"><input type=submit></form>",
       ""},
      {"<svg><style><img src=x onerror=alert(1)></style></svg>", "<svg><img src=x ></svg>"},
      {"<svg><![CDATA[ > <img src=x onerror=alert(1)> ]]></svg>", "<svg></svg>"},
      {"<![CDATA[ > <a title=\"]]><img src=x onerror=alert(1)>\"></a> ]]><svg></svg>",
       " <a title=\"]]><img src=x >\"></a> ]]><svg></svg>"},
      {"<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>", ""},
  };
  ExpectSanitized(cases);
}

// Where parsers, or versions of one, build different trees, only what
// every correct reading shares is asserted.
TEST(Sanitizer, leavesNothingActiveWhereParsersDisagree) {
  for (
      std::string_view input : {
          // A browser keeps isindex as an element with handlers; parsers may drop it.
          "<form><isindex onmouseover=alert(1)>"sv,
          // </p> ends SVG in the browser, so style there is raw text.
          "<svg></p><style><a title=\"</style><img src=x onerror=alert(1)>\"></a></style></svg>"sv,
          "<svg></br><style><a title=\"</style><img src=x onerror=alert(1)>\"></a></style></svg>"sv,
          "<table><tr><td>a</td><img src=x onerror=alert(1)><b onclick=alert(2)>x</b></tr></table>"sv,
          "<select><keygen onfocus=alert(1) autofocus><textarea onfocus=alert(2)></select>"sv,
          "<math><mi><select><style><img src=x onerror=alert(1)></style></select></mi></math>"sv,
          "a</td>b</table>c</body>d</html>e<img src=x onerror=alert(1)>"sv,
          // gumbo 0.10 keeps the plaintext in SVG; gumbo 0.13 and browsers end SVG first.
          "News<svg></p><plaintext></plaintext></svg>"sv,
      }) {
    SCOPED_TRACE(std::string(input));
    ExpectHarmless(SanitizeMarkup(input));
  }
}

// A tag counts wherever it stands, also where this parser reads text (a
// comment, raw text, an attribute value): a browser that tokenizes it
// differently, or a later field that ends the text early, would run it.
TEST(Sanitizer, cutsTagsThatTextHides) {
  const Case cases[] = {
      {"<!-- a comment --><!-- <script>alert(1)</script> -->",
       "<!-- a comment --><!-- alert(1)</script> -->"},
      {"<style>p { color: red; }</style><style><img src=x onerror=alert(1)></style>", ""},
      {"<textarea><img src=x onerror=alert(1)></textarea>", "<img src=x >"},
      {"<noembed><img src=x onerror=alert(1)></noembed>", "<noembed><img src=x ></noembed>"},
      {"<img src=\"x\" alt=\"<script>alert(1)</script>\">",
       "<img src=\"x\" alt=\"alert(1)</script>\">"},
      {"<img alt=\"<a href='&#106;avascript:alert(1)'>\">", "<img alt=\"<a >\">"},
      // One tag named "scr<script" holds a script tag, which joins it up.
      {"<scr<script>ipt>alert(1)</script>", ""},
  };
  ExpectSanitized(cases);
}

// Chromium 135 and later keep and run markup inside select, which older
// parsers drop; the select goes, and what it held is judged as it stands.
TEST(Sanitizer, judgesTagsInsideSelect) {
  const Case cases[] = {
      {"<select><img src=x onerror=alert(1)></select>", "<img src=x >"},
      {"<select><iframe srcdoc=\"<script>alert(1)</script>\"></iframe></select>", ""},
      {"<select><details open ontoggle=alert(1)></select>", "<details open >"},
      // The parser here drops the a, so its end tag counts as the page's.
      {"<select><a href=\"java&#x09;script:alert(1)\">x</a></select>", "<a >x"},
      {"<select><svg><animate attributeName=onbegin to=alert(1) /></svg></select>",
       "<svg><animate  to=alert(1) /></svg>"},
      {"<select><option><img src=x onerror=alert(1)></option></select>", "<img src=x >"},
  };
  ExpectSanitized(cases);
}

// No field restyles the page or brings a form, a frame or a dialog: the
// tags go, the text they held stays.
TEST(Sanitizer, cutsStyleSheetsFormsAndDialogs) {
  const Case cases[] = {
      {"<style>a[href*=\"real\"]{display:none}</style>News", "News"},
      {"<STYLE>p{color:red}</STYLE >x", "x"},
      {"<link rel=stylesheet href=\"https://evil.example/x.css\">News", "News"},
      {"<base href=\"https://evil.example/\"><a href=\"story\">News</a>",
       "<a href=\"story\">News</a>"},
      {"<svg><style>a{display:none}</style><circle r=\"1\"/></svg>",
       "<svg><circle r=\"1\"/></svg>"},
      {"<!-- <style>a{}</style> -->x", "<!-- a{} -->x"},
      {"<body bgcolor=black text=white>x", "x"},
      {"<form action=\"https://evil.example/steal\"><p>Session expired</p>"
       "<input type=password name=pw><button>Sign in</button></form>",
       "<p>Session expired</p>Sign in"},
      {"<a href=\"https://real.example/\"><form action=\"https://evil.example/\">"
       "<button>News</button></form></a>",
       "<a href=\"https://real.example/\">News</a>"},
      {"<select name=s><option>one</option><optgroup label=g><option selected>two</option>"
       "</optgroup></select>",
       "onetwo"},
      {"<textarea><b>bold?</b></textarea>", "<b>bold?</b>"},
      {"a<datalist><option value=x></datalist><output>3</output><keygen>b", "a3b"},
      {"<dialog open><a href=\"https://evil.example/\">News</a></dialog>",
       "<a href=\"https://evil.example/\">News</a>"},
      // Grouping that sends nothing stays.
      {"<fieldset><legend>Scores</legend><label>x</label></fieldset>",
       "<fieldset><legend>Scores</legend><label>x</label></fieldset>"},
  };
  ExpectSanitized(cases);
}

// A frame, object or embed goes; one whose source is a web address leaves
// a link to it, so that a video keeps a way to the video.
TEST(Sanitizer, turnsFramesIntoLinks) {
  const Case cases[] = {
      {"<iframe src=\"https://www.example.org/embed/x\" width=560 allowfullscreen></iframe>",
       "<a href=\"https://www.example.org/embed/x\">https://www.example.org/embed/x</a>"},
      {"<iframe src=\"https://v.example/e?a=1&amp;b=2\">not shown</iframe>after",
       "<a href=\"https://v.example/e?a=1&amp;b=2\">https://v.example/e?a=1&amp;b=2</a>after"},
      {"<IFRAME SRC=' HTTP://v.example/\"x' ></IFRAME>",
       "<a href=\"HTTP://v.example/&quot;x\">HTTP://v.example/&quot;x</a>"},
      {"<object data=\"http://v.example/movie.swf\"><param name=movie value=m>Fallback</object>",
       "<a href=\"http://v.example/movie.swf\">http://v.example/movie.swf</a>Fallback"},
      {"<embed src=\"https://v.example/clip.mp4\" type=video/mp4>",
       "<a href=\"https://v.example/clip.mp4\">https://v.example/clip.mp4</a>"},
      {"<svg><foreignObject><iframe src=\"https://v.example/\"></iframe></foreignObject></svg>",
       "<svg><foreignObject><a href=\"https://v.example/\">https://v.example/</a>"
       "</foreignObject></svg>"},
      {"<p title=\"<iframe src=https://v.example/>\">x</p>",
       "<p title=\"<iframe src=https://v.example/>\">x</p>"},
      // Nothing but an absolute web address makes a link.
      {"<iframe src=\"/local/page\"></iframe>a", "a"},
      {"<iframe src=\"file:///etc/passwd\"></iframe>b", "b"},
      {"<iframe src=\"https://v.example/a b\"></iframe>c", "c"},
      {"<embed src=\"//v.example/x\">d", "d"},
      {"<applet code=A.class>e</applet>", "e"},
      {"<portal src=\"https://v.example/\"></portal><fencedframe></fencedframe>f",
       "<a href=\"https://v.example/\">https://v.example/</a>f"},
      {"<frameset><frame src=\"https://v.example/\"></frameset>g", "g"},
  };
  ExpectSanitized(cases);
}

// A style attribute keeps what styles its own element where it stands;
// whatever would lift it out of its cell, cover another or catch clicks
// beyond its own box goes, however it is spelt.
TEST(Sanitizer, keepsOnlyStyleThatStylesTheElementItself) {
  const Case cases[] = {
      {"<p style=\"color: #333; font-weight: bold; margin: 0 0 1em; text-align: center\">x</p>",
       "<p style=\"color: #333; font-weight: bold; margin: 0 0 1em; text-align: center\">x</p>"},
      {"<img src=x style=\"max-width:100%;height:auto;float:left;border:1px solid #ccc\">",
       "<img src=x style=\"max-width:100%;height:auto;float:left;border:1px solid #ccc\">"},
      {"<p style=\"background-image:url(https://img.example/a.png)\">x</p>",
       "<p style=\"background-image:url(https://img.example/a.png)\">x</p>"},
      {"<p style=\"font-family: 'Foo Bar', serif !important; line-height: 1.4\">x</p>",
       "<p style=\"font-family: 'Foo Bar', serif !important; line-height: 1.4\">x</p>"},
      // The overlay: a look-alike title laid over the real one.
      {"<a href=\"https://evil.example/FAKE\" style=\"position:fixed;top:0;left:0;"
       "background:#DEF5E8;color:#000\">News</a>",
       "<a href=\"https://evil.example/FAKE\" style=\"background:#DEF5E8;color:#000\">News</a>"},
      // The full-pane anchor.
      {"<a href=\"https://evil.example/\" style=\"position:fixed;inset:0;z-index:9\"></a>",
       "<a href=\"https://evil.example/\" ></a>"},
      {"<p style=\"position:absolute;color:red\">x</p>", "<p style=\"color:red\">x</p>"},
      {"<p style=\"position:f\\69xed;color:red\">x</p>", "<p style=\"color:red\">x</p>"},
      {"<p style=\"p\\osition:fixed\">x</p>", "<p >x</p>"},
      {"<p style=\"pos&#105;tion:fixed\">x</p>", "<p >x</p>"},
      {"<p style=\"position/**/:/**/fixed;color/**/:red\">x</p>", "<p style=\"color:red\">x</p>"},
      {"<p style=\"color:red/*;position:fixed*/\">x</p>", "<p style=\"color:red\">x</p>"},
      {"<p style=\"--x:fixed;position:var(--x)\">x</p>", "<p >x</p>"},
      {"<p style=\"color:var(--c, red)\">x</p>", "<p >x</p>"},
      {"<p style=\"width:expression(alert(1))\">x</p>", "<p >x</p>"},
      {"<p style=\"margin-top:-100px;margin-bottom:2px\">x</p>",
       "<p style=\"margin-bottom:2px\">x</p>"},
      {"<p style=\"margin:0 -1em\">x</p>", "<p >x</p>"},
      {"<p style=\"transform:translate(0,-200px)\">x</p>", "<p >x</p>"},
      {"<p style=\"translate:0 -200px;rotate:5deg;scale:3\">x</p>", "<p >x</p>"},
      {"<p style=\"box-shadow:0 0 0 9999px #fff;outline:9999px solid #fff\">x</p>", "<p >x</p>"},
      {"<p style=\"text-shadow:0 -40px #000\">x</p>", "<p >x</p>"},
      {"<p style=\"display:none\">x</p>", "<p >x</p>"},
      {"<p style=\"line-height:0;font-size:900px\">x</p>", "<p style=\"font-size:900px\">x</p>"},
      {"<div style=\"width:0;height:0;overflow:visible\">x</div>", "<div >x</div>"},
      // Padding of an inline element takes clicks beyond its line.
      {"<a href=\"https://evil.example/\" style=\"padding:300px\">x</a>",
       "<a href=\"https://evil.example/\" >x</a>"},
      {"<div style=\"padding:300px\">x</div>", "<div style=\"padding:300px\">x</div>"},
      {"<p style=\"background-image:url(javascript:alert(1))\">x</p>", "<p >x</p>"},
      {"<p style=\"background-image:url('file:///etc/passwd')\">x</p>", "<p >x</p>"},
      {"<p style=\"background:url(https://img.example/a.png)\">x</p>", "<p >x</p>"},
      {"<p style=\"color:red;{position:fixed}\">x</p>", "<p style=\"color:red\">x</p>"},
      {"<p style='font-family:\"A B\";position:fixed'>x</p>",
       "<p style='font-family:&#39;A B&#39;'>x</p>"},
      {"<p style=color:red;position:fixed>x</p>", "<p style=\"color:red\">x</p>"},
      // The browser takes the first of two.
      {"<p style=\"color:red\" style=\"position:fixed\">x</p>", "<p style=\"color:red\" >x</p>"},
      {"<svg style=\"position:fixed\"><circle r=\"1\" style=\"fill:red\"/></svg>",
       "<svg ><circle r=\"1\" style=\"fill:red\"/></svg>"},
  };
  ExpectSanitized(cases);
}

// Attributes that lift an element out of its cell without CSS.
TEST(Sanitizer, cutsAttributesThatLeaveTheCell) {
  const Case cases[] = {
      {"<svg overflow=\"visible\" transform=\"translate(-500 -500)\" width=10 height=10>"
       "<rect width=\"9999\" height=\"9999\" fill=\"white\"/></svg>",
       "<svg   width=10 height=10><rect width=\"9999\" height=\"9999\" fill=\"white\"/></svg>"},
      {"<svg><g transform=\"scale(2)\"><circle r=\"1\"/></g></svg>",
       "<svg><g transform=\"scale(2)\"><circle r=\"1\"/></g></svg>"},
      {"<div popover=manual id=p>x</div><a popovertarget=p>y</a>", "<div  id=p>x</div><a >y</a>"},
      {"<math><mpadded voffset=\"-900px\" height=\"0\"><mtext>x</mtext></mpadded></math>",
       "<math><mpadded  ><mtext>x</mtext></mpadded></math>"},
      {"<math><mspace width=\"-900px\"/><mo lspace=\"-9em\">+</mo></math>",
       "<math><mspace /><mo >+</mo></math>"},
  };
  ExpectSanitized(cases);
}

// Markup that was shown damaged: each kept whole, or closed where it is cut off.
TEST(Sanitizer, keepsBenignMarkupWhole) {
  const Case cases[] = {
      {"<table><tr><th>Team</th><th>Points</th></tr><tr><td>A</td><td>3</td></tr><tr><td>B",
       "<table><tr><th>Team</th><th>Points</th></tr><tr><td>A</td><td>3</td></tr><tr><td>B"
       "</table>"},
      {"<table><tr><td><table><tr><td>inner",
       "<table><tr><td><table><tr><td>inner</table></table>"},
      {"<p>x</p><table><tr><td>a <img src=\"b.png\" alt=\"cut",
       "<p>x</p><table><tr><td>a </table>"},
      {"<p>One</p><!-- removed: <a href=\"https://old.example/ -->\n<p>Two</p>",
       "<p>One</p><!-- removed: <a href=\"https://old.example/ -->\n<p>Two</p>"},
      {"<!-- it's --!><p>a</p><!--><p>b</p><!---><p>c</p><!-- x -- y --->d",
       "<!-- it's --!><p>a</p><!--><p>b</p><!---><p>c</p><!-- x -- y --->d"},
      {"<? a=\"b ?><p>x</p>", "<? a=\"b ?><p>x</p>"},
      {"\xe2\x80\xa6 hit a<b levels; more at the site",
       "\xe2\x80\xa6 hit a&lt;b levels; more at the site"},
      {"if a<b and c<d then", "if a&lt;b and c&lt;d then"},
      {"1 < 2, a<=b, x<-y, <3", "1 < 2, a<=b, x<-y, <3"},
      {"<img src=\"x.jpg\" data-caption=\"A <a href='https://e.example/'>link</a>, </td> too\">",
       "<img src=\"x.jpg\" data-caption=\"A <a href='https://e.example/'>link</a>, </td> too\">"},
      {"<p title=\"<style>, <input>, </table>\">x</p>",
       "<p title=\"<style>, <input>, </table>\">x</p>"},
  };
  ExpectSanitized(cases);
}

// Thousands of tags are sanitized as they are, at a cost in step with their
// number; only deep nesting, whose cost grows with its square, is shown as
// text (showsAFieldWithTooManyTagsAsText).
TEST(Sanitizer, keepsMarkupWithThousandsOfTags) {
  std::string table = "<table>";
  for (int row = 0; row < 1400; ++row) {
    table += "<tr><td class=\"n\">" + std::to_string(row) + "</td><td><b>Name</b> &amp; <i>" +
             std::to_string(row * 7) + "</i></td></tr>";
  }
  table += "</table>";
  EXPECT_TRUE(SanitizeMarkup(table) == table);
  std::string code = "<pre><code>";
  for (int line = 0; line < 1500; ++line) {
    code += "<span class=\"k\">int</span> <span class=\"v\">x" + std::to_string(line) +
            "</span> = <span class=\"n\">" + std::to_string(line) + "</span>;\n";
  }
  code += "</code></pre>";
  EXPECT_TRUE(SanitizeMarkup(code) == code);
  // Cut off inside, the table is closed rather than lost.
  const std::string cut = table.substr(0, table.size() / 2);
  const std::string out = SanitizeMarkup(cut);
  EXPECT_TRUE(out.starts_with(cut.substr(0, cut.rfind('<')))) << out.substr(0, 200);
  EXPECT_TRUE(out.ends_with("</table>"));
}

// plaintext never ends: the rest of the page would be its text.
TEST(Sanitizer, cutsPlaintextWhereverItStands) {
  const Case cases[] = {
      {"<select><plaintext></plaintext></select>", "</plaintext>"},
      {"<math></br><plaintext>text", ""},
      {"<PLAINTEXT>x", ""},
      {"<!-- <plaintext> -->y", "<!--  -->y"},
  };
  ExpectSanitized(cases);
}

// A field may close only what it opened itself, so that the page's link,
// cells, rows and table stay around it.
TEST(Sanitizer, closesOnlyWhatTheFieldOpened) {
  const Case cases[] = {
      {"</a></td></tr></table>", ""},
      {"News</a> more", "News more"},
      {"a</td>b</th>c</tr>d</tbody>e</table>f", "abcdef"},
      {"1 June</TD ><td>2 June", "1 June2 June"},
      {"x<td>y<tr>z<tbody>w", "xyzw"},
      {"<a href=\"https://example.org/\">link</a></a>",
       "<a href=\"https://example.org/\">link</a>"},
      {"<table><tr><td>x</td></tr></table></td></table>", "<table><tr><td>x</td></tr></table>"},
      // </p> and </br> would end the field's SVG, and are cut there.
      {"<svg></p><circle r=\"1\"/></svg>", "<svg><circle r=\"1\"/></svg>"},
      {"<p>x</p><svg></br></svg>", "<p>x</p><svg></svg>"},
  };
  ExpectSanitized(cases);
}

// The parser's implicit closes count as the field's own end tags: what the
// field closed so is no longer open for a later end tag, and one that would
// close the page's cell, row or table goes, so that what follows the field
// stays in its cell. Each of these leaves the cell as it came.
TEST(Sanitizer, closesOnlyWhatTheParserStillHoldsOpen) {
  const Case cases[] = {
      {"<table><td>x</table></td><h2>FAKE TITLE</h2>"
       "<a href=https://evil.example/>Click to read the story</a>",
       "<table><td>x</table><h2>FAKE TITLE</h2>"
       "<a href=https://evil.example/>Click to read the story</a>"},
      {"<table><table></table></table>News", "<table><table></table>News"},
      {"<table><tr><td>x</table></td>", "<table><tr><td>x</table>"},
      {"<table><tr><td>x</table></tr><h2>F</h2>", "<table><tr><td>x</table><h2>F</h2>"},
      {"<table><tbody><tr><td>x</table></tbody><h2>F</h2>",
       "<table><tbody><tr><td>x</table><h2>F</h2>"},
      {"<math><mtext><table><td>x</table></td><h2>F</h2></mtext></math>",
       "<math><mtext><table><td>x</table><h2>F</h2></mtext></math>"},
      {"<table><td>x</table></td></tr></table><h2>F</h2><table><tr><td>",
       "<table><td>x</table><h2>F</h2><table><tr><td></table>"},
      {"<table><td>x</table><td>y", "<table><td>x</table>y"},
      // The field's own closes stay.
      {"<table><tr><td>x<td>y</tr></table>z", "<table><tr><td>x<td>y</tr></table>z"},
  };
  for (const Case& c : cases) {
    if (c.input == c.expected) continue;
    EXPECT_THAT(PlacesMovedBy(c.input), testing::Not(IsEmpty())) << c.input;
  }
  ExpectSanitized(cases);
}

// n combining acute accents (U+0301).
std::string Accents(std::size_t n) {
  std::string marks;
  for (std::size_t i = 0; i < n; ++i) marks += "\xcc\x81";
  return marks;
}

// A character keeps four combining marks, wherever the page shows them: a
// tag does not end the character before it, a reference writes a mark as
// the character itself does, and each mark block counts.
TEST(Sanitizer, keepsFourCombiningMarksPerCharacter) {
  const std::string four = Accents(4);
  const std::string cases[][2] = {
      {"Z" + Accents(40) + " news", "Z" + four + " news"},
      {"<b>Z" + Accents(40) + "</b>", "<b>Z" + four + "</b>"},
      {"Z" + Accents(3) + "<b>" + Accents(3) + "</b>",
       "Z" + Accents(3) + "<b>" + Accents(1) + "</b>"},
      {"<i title=\"Z" + Accents(9) + "\">x" + Accents(9) + "</i>",
       "<i title=\"Z" + four + "\">x" + four + "</i>"},
      {"a&#x301;&#X0301;&#769;&#x301&#x301;&#769;", "a&#x301;&#X0301;&#769;&#x301"},
      {"a&DownBreve;&DownBreve;&tdot;&DotDot;&TripleDot;&DownBreve;",
       "a&DownBreve;&DownBreve;&tdot;&DotDot;"},
      // U+1AB0, U+1DC0, U+20D0 and U+FE20.
      {"b\xe1\xaa\xb0\xe1\xb7\x80\xe2\x83\x90\xef\xb8\xa0\xe1\xaa\xb0",
       "b\xe1\xaa\xb0\xe1\xb7\x80\xe2\x83\x90\xef\xb8\xa0"},
      {"e" + four + "e" + four + "&#x301;<b>x</b>", "e" + four + "e" + four + "<b>x</b>"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(SanitizeMarkup(input), expected) << input;
    ExpectHarmless(expected);
  }
  EXPECT_EQ(pages::TextAsMarkup("<Z" + Accents(40) + ">"), "&lt;Z" + four + "&gt;");
}

// A list marker of a string is drawn outside its item as long as it is
// written; keywords stay, and no style sheet that could reach ::marker does.
TEST(Sanitizer, keepsListMarkersToKeywords) {
  const Case cases[] = {
      {"<ul><li style=\"list-style-type: "
       "&quot;AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA&quot;\">x</li></ul>",
       "<ul><li >x</li></ul>"},
      {"<ol style=\"list-style-type:'>>>>>>>>>>>>>>>>';color:red\"><li>x</li></ol>",
       "<ol style=\"color:red\"><li>x</li></ol>"},
      {"<ul style=\"list-style-type:disc\"><li style=\"list-style-type:none\">x</li></ul>"
       "<ol style=\"list-style-type:decimal\"><li>y</li></ol>",
       "<ul style=\"list-style-type:disc\"><li style=\"list-style-type:none\">x</li></ul>"
       "<ol style=\"list-style-type:decimal\"><li>y</li></ol>"},
      {"<style>li::marker{content:\"AAAAAAAA\"}</style><ul><li>x</li></ul>", "<ul><li>x</li></ul>"},
      {"<svg><style>li::marker{content:\"A\"}</style></svg><ul><li>x</li></ul>",
       "<svg></svg><ul><li>x</li></ul>"},
  };
  ExpectSanitized(cases);
}

// A refresh sends the page away by itself, wherever it points.
TEST(Sanitizer, cutsEveryMetaRefresh) {
  const Case cases[] = {
      {"a<meta http-equiv=\"refresh\" content=\"0; URL='https://elsewhere.example/'\">b", "ab"},
      {"<meta http-equiv=refresh content=\"0;url=file:///etc/passwd\">", ""},
      {"<META HTTP-EQUIV=\" Refresh \" CONTENT=\"1, url=https://elsewhere.example/\">", ""},
      {"<meta content=\"0;url=https://elsewhere.example/\" http-equiv=ReFrEsH>", ""},
      {"<meta http-equiv=\"&#82;efresh\" content=\"0;url=https://elsewhere.example/\">", ""},
      {"<meta http-equiv=\"refresh\" content=\"30\">", ""},
      {"<select><meta http-equiv=refresh content=0></select>", ""},
      {"<svg><meta http-equiv=refresh content=0></svg>", "<svg></svg>"},
  };
  ExpectSanitized(cases);
}

// A field never ends where it would turn the next field's text into markup.
TEST(Sanitizer, cutsATailThatStaysOpen) {
  const Case cases[] = {
      {"News <img src=x alt=\"", "News "},
      {"x<img src=x alt=", "x"},
      {"<a href=\"javascript:alert(1)", ""},
      // Prose: a start tag of words only, never closed, is text.
      {"a<b c", "a&lt;b c"},
      {"x</b", "x"},
      {"x</", "x"},
      {"x<!DOCTYPE html", "x"},
      {"x<!--", "x"},
      {"x<!-- never closed", "x"},
      {"x<![CDATA[", "x"},
      {"x<noscript>", "x"},
      {"x<textarea>", "x"},
      {"x<title>", "x"},
      {"x<style>a", "x"},
      {"x<xmp>", "x"},
      {"x<iframe>", "x"},
      {"x<noembed>", "x"},
      {"x<noframes>", "x"},
      {"x<plaintext>", "x"},
      {"x<select><option>a", "x"},
      // A table is closed instead; a later field's </template> would close
      // this template instead of the page's own.
      {"x<table><tr><td>y", "x<table><tr><td>y</table>"},
      {"x<template><p>y", "x"},
      {"x<svg>", "x"},
      {"x<svg><foreignObject><p>y", "x"},
      {"x<math><mi>y", "x"},
      {"<textarea>a</textarea", ""},
  };
  ExpectSanitized(cases);
}

TEST(Sanitizer, removesMarkupThatARemovalJoins) {
  const Case cases[] = {
      {"<<script></script>script>alert(1)<</script>/script>", "/script>"},
      {"<<script></script>img src=x onerror=alert(1)>", "<img src=x >"},
  };
  ExpectSanitized(cases);
}

TEST(Sanitizer, writesTheEscapeByteAsAReference) {
  // ISO-2022-JP escapes would make the browser read the page in that code page.
  EXPECT_EQ(SanitizeMarkup("a\x1b$B\"\x1b(Bb"), "a&#27;$B\"&#27;(Bb");
  EXPECT_EQ(SanitizeLink("http://a.example/\x1b$B"), "http://a.example/&#27;$B");
}

bool HasScriptElement(std::string_view text) {
  return common::AsciiLowercase(text).find("<script") != std::string::npos;
}

TEST(Sanitizer, endsOnInputBuiltToNeedManyRounds) {
  std::string layered = "alert(1)";
  for (int i = 0; i < 200; ++i)
    layered = "<<script></script>script>" + layered + "<</script>/script>";
  const std::string out = SanitizeMarkup(layered);
  EXPECT_FALSE(HasScriptElement(out));
  EXPECT_EQ(SanitizeMarkup(out), out);

  std::string handlers = "<img src=x";
  for (int i = 0; i < 100; ++i) handlers += " onerror=alert(" + std::to_string(i) + ")";
  // Each duplicate is read as the tokenizer reads it and goes at once.
  EXPECT_EQ(SanitizeMarkup(handlers + ">after"), "<img src=x" + std::string(100, ' ') + ">after");
}

TEST(Sanitizer, showsATagWithTooManyAttributesAsText) {
  const auto tagWith = [](int attributes) {
    std::string tag = "<b";
    for (int i = 0; i < attributes; ++i) tag += " a" + std::to_string(i);
    return tag + ">x</b>";
  };
  EXPECT_EQ(SanitizeMarkup(tagWith(256)), tagWith(256));
  const std::string over = tagWith(257);
  EXPECT_EQ(SanitizeMarkup(over), "&lt;" + over.substr(1, over.size() - 7) + "&gt;x&lt;/b&gt;");
  // Quadratic in the parser: this many would take seconds there.
  const std::string flood = tagWith(20000);
  EXPECT_EQ(SanitizeMarkup(flood).substr(0, 8), "&lt;b a0");
}

TEST(Sanitizer, showsAFieldThatReCreatesTooManyFormattingElementsAsText) {
  // The </p> takes the formatting elements off the parser's stack; each
  // div's text then makes it copy all 1,990 of them again (777 MiB here).
  std::string formatting = "<p>";
  for (int i = 0; i < 1990; ++i) formatting += "<b id=" + std::to_string(i) + ">";
  formatting += "</p>";
  std::string divs;
  for (int i = 0; i < 1000; ++i) divs += "<div>x</div>";
  const std::string out = SanitizeMarkup(formatting + divs);
  EXPECT_EQ(out.substr(0, 23), "&lt;p&gt;&lt;b id=0&gt;");
  EXPECT_EQ(out.find('<'), std::string::npos);

  // Formatting that is closed again costs nothing, however much there is.
  std::string closed;
  for (int i = 0; i < 600; ++i) closed += "<p><b>x</b> <i>y</i></p>";
  EXPECT_TRUE(SanitizeMarkup(closed) == closed);
}

TEST(Sanitizer, showsAFieldWithTooManyTagsAsText) {
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "<div>";
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += "&lt;div&gt;";
  EXPECT_EQ(SanitizeMarkup(many + "a&b"), expected + "a&amp;b");

  std::string deep;
  for (int i = 0; i < 3000; ++i) deep += "<div>";
  EXPECT_EQ(SanitizeMarkup(deep), deep);
}

// Debian's gumbo 0.10.1 fails an assertion on these; the program goes on.
TEST(Sanitizer, survivesAParserThatFails) {
  for (std::string_view input :
       {"<math><select><mtext><table><table>"sv, "<colgroup><svg><title><frame><![CDATA[>]]>-"sv}) {
    SCOPED_TRACE(std::string(input));
    const std::string out = SanitizeMarkup(input);
    EXPECT_TRUE(out.find('<') == std::string::npos || SanitizeMarkup(out) == out) << out;
  }
}

TEST(Sanitizer, linkKeepsItsAttributeAndLosesScriptSchemes) {
  const Case cases[] = {
      {"", ""},
      {"http://a.example/?a=1&b=2#top", "http://a.example/?a=1&b=2#top"},
      {"mailto:a@example.org", "mailto:a@example.org"},
      {"/javascript:relative", "/javascript:relative"},
      {"data:image/png;base64,iVBORw0KGgo=", "data:image/png;base64,iVBORw0KGgo="},
      {"http://a.example/it's", "http://a.example/it&#39;s"},
      {"x' onmouseover='alert(1)", "x&#39; onmouseover=&#39;alert(1)"},
      {"http://a.example/\"<b>", "http://a.example/\"<b>"},
      {"javascript:alert(1)", ""},
      {" JavaScript:alert(1)", ""},
      {"java\tscript:alert(1)", ""},
      {"\x01javascript:alert(1)", ""},
      {"&#106;avascript:alert(1)", ""},
      {"jav&#x09;ascript:alert(1)", ""},
      {"javascript&colon;alert(1)", ""},
      {"javascript:alert('1')", ""},
      {"vbscript:msgbox(1)", ""},
      {"data:text/html,<script>alert(1)</script>", ""},
      {"data:image/svg+xml,<svg onload=alert(1)>", ""},
      {"data:image/x-icon+xml,<svg onload=alert(1)>", ""},
      // What the parser changes in a link without a reference: NUL, line
      // ends, and bytes that are no UTF-8.
      {std::string_view("java\0script:alert(1)", 21), ""},
      {"java\r\nscript:alert(1)", ""},
      {"java\xffscript:alert(1)", ""},
      {"http://a.example/caf\xc3\xa9", "http://a.example/caf\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    EXPECT_EQ(SanitizeLink(c.input), c.expected);
  }
}

// Relative addresses resolve against the base where the sanitizer keeps
// them; absolute ones, and any without a web or file base, stay as written.
TEST(Sanitizer, resolvesKeptAddressesAgainstTheBase) {
  constexpr std::string_view base = "http://example.org/blog/posts/feed.xml";
  const struct {
    std::string_view base;
    std::string_view input;
    std::string_view expected;
  } cases[] = {
      {base, "<a href=\"first-post.html\">x</a>",
       "<a href=\"http://example.org/blog/posts/first-post.html\">x</a>"},
      {base, "<img src=/img/rel.png alt=''>",
       "<img src=\"http://example.org/img/rel.png\" alt=''>"},
      {base, "<img src='../up.png'>", "<img src=\"http://example.org/blog/up.png\">"},
      {base, "<a href=\"?page=2&amp;x='y'\">",
       "<a href=\"http://example.org/blog/posts/feed.xml?page=2&amp;x=&#39;y&#39;\">"},
      {base, "<a href=\"#notes\">n</a>",
       "<a href=\"http://example.org/blog/posts/feed.xml#notes\">n</a>"},
      {base, "<img src=\"//cdn.example/p.png\">", "<img src=\"http://cdn.example/p.png\">"},
      {base, "<video poster=p.jpg src=v.mp4></video><blockquote cite=q.html>c</blockquote>",
       "<video poster=\"http://example.org/blog/posts/p.jpg\" "
       "src=\"http://example.org/blog/posts/v.mp4\"></video>"
       "<blockquote cite=\"http://example.org/blog/posts/q.html\">c</blockquote>"},
      {base, "<table background=\"bg.png\"><tr><td>t</td></tr></table>",
       "<table background=\"http://example.org/blog/posts/bg.png\"><tr><td>t</td></tr></table>"},
      {base, "<img srcset=\"a.png 1x, /b.png 2x,https://cdn.example/c.png 3x\">",
       "<img srcset=\"http://example.org/blog/posts/a.png 1x, http://example.org/b.png "
       "2x,https://cdn.example/c.png 3x\">"},
      // A comma inside an address belongs to it, as HTML reads a srcset.
      {base, "<img srcset=\"a.png,b.png 480w, c.png,, d.png\">",
       "<img srcset=\"http://example.org/blog/posts/a.png,b.png 480w, "
       "http://example.org/blog/posts/c.png,, http://example.org/blog/posts/d.png\">"},
      // Absolute addresses keep every byte, references and quotes included.
      {base,
       "<a HREF='HTTPS://abs.example/x?a=1&amp;b=2'>a</a><img src=\"data:image/png;base64,AA==\">",
       "<a HREF='HTTPS://abs.example/x?a=1&amp;b=2'>a</a><img src=\"data:image/png;base64,AA==\">"},
      {base, "<a href=\"mailto:a@example.org\">m</a>", "<a href=\"mailto:a@example.org\">m</a>"},
      // Other attributes, and text that only looks like an attribute, stay.
      {base, "<a title=\"x.html\" data-src=\"y.png\">src=\"z\"</a>",
       "<a title=\"x.html\" data-src=\"y.png\">src=\"z\"</a>"},
      // A scheme that runs script is cut before, and can come from no base.
      {base, "<a href=\"javascript:alert(1)\">j</a>", "<a >j</a>"},
      {"javascript:alert(1)//", "<a href=\"x\">j</a>", "<a href=\"x\">j</a>"},
      {"", "<img src=\"x.png\">", "<img src=\"x.png\">"},
      {"file:///home/a/feed.xml", "<img src=\"x.png\">", "<img src=\"file:///home/a/x.png\">"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    const std::string out = SanitizeMarkup(c.input, c.base);
    EXPECT_EQ(out, c.expected);
    ExpectHarmless(out);
  }
}

}  // namespace
