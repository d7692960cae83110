// The XML reader on a manifest-like document, on the edge cases of its
// grammar and on malformed input.
#include "core/text/XmlReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every event as one line: "S name", "A name key=value", "T name
// text", "E name", each followed by "^parent" when the context has a parent.
struct Recorder {
  // Grows across parses and is never cleared, so the tests make a new Recorder for each document.
  std::vector<std::string> events;
  // The default -1 never equals a count, so the parse runs to its end.
  int stopAt = -1;  // answer 0 to this event (counted from 1)
  // A member rather than a local, because the parser writes into the text it reads and needs a
  // writable copy.
  std::string buffer;

  static BOOL Callback(XmlReader* context, const XmlEvent* e, void* user) {
    auto* self = static_cast<Recorder*>(user);
    // Indexed by the event kind, so the expected lists rely on start, end, attribute and text
    // being 1, 2, 3 and 4. Renumbering the kinds would change the letters.
    static const char kKinds[] = "?SEAT";
    std::string line(1, kKinds[e->kind]);
    line += std::string(" ") + e->element;
    if (e->kind == xmlAttribute) line += std::string(" ") + e->attrName + "=" + e->attrValue;
    if (e->kind == xmlText) line += std::string(" ") + e->text;
    if (context->parent) line += std::string(" ^") + context->parent->element;
    self->events.push_back(line);
    // The event is pushed before the count is compared, so the one answered with 0 is still in the
    // list.
    return static_cast<int>(self->events.size()) != self->stopAt;
  }

  BOOL Parse(const std::string& text) {
    buffer = text;
    XmlReader reader;
    InitXmlReader(&reader, Callback, this);
    return ParseXml(&reader, buffer.data());
  }
};

using Events = std::vector<std::string>;

TEST(XmlReader, InitXmlReader) {
  XmlReader r;
  int user = 0;
  // No parse runs here, so an int can stand in for the Recorder that Callback would cast this
  // pointer to.
  InitXmlReader(&r, Recorder::Callback, &user);
  EXPECT_EQ(r.parent, nullptr);
  EXPECT_STREQ(r.element, "");
  EXPECT_EQ(r.cursor, nullptr);
  EXPECT_EQ(r.callback, &Recorder::Callback);
  EXPECT_EQ(r.user, &user);
}

// The prolog, comments, processing instructions and blanks between tags must yield no events. The
// quoted ">" inside the DOCTYPE's brackets must not end it, and blanks are allowed around "=" and
// inside an end tag.
TEST(XmlReader, ManifestLikeDocument) {
  Recorder r;
  ASSERT_TRUE(
      r.Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
              "<!-- components <of> the player -->\n"
              "<!DOCTYPE comps [ <!ATTLIST comp file CDATA \"a>b\"> ]>\n"
              "<comps>\r\n"
              "\t<comp name=\"core\" file = \"kemr.dll\" minvers=\"5.0.0.0\">\n"
              "\t\t<mincore>5.0</mincore>\n"
              "\t\t<descr>  The core\t </descr>\n"
              "\t\t<!-- a comment inside -->\n"
              "\t\t<?pi inside?>\n"
              "\t\t<copyright/>\n"
              "\t</comp>\n"
              "\t<comp name=\"&amp;\" ></ comp >\n"
              "</comps>\n\n"));
  // An element's start comes before its attributes, and those before its text and children.
  // Attribute events already carry the element's own context, hence the same parent as its start.
  EXPECT_EQ(r.events, (Events{
                          "S comps",
                          "S comp ^comps",
                          "A comp name=core ^comps",
                          "A comp file=kemr.dll ^comps",
                          "A comp minvers=5.0.0.0 ^comps",
                          "S mincore ^comp",
                          "T mincore 5.0 ^comp",  // text: the context of the element holding it
                          "E mincore ^comp",
                          "S descr ^comp",
                          "T descr The core ^comp",
                          "E descr ^comp",
                          "S copyright ^comp",
                          "E copyright ^comp",
                          "E comp ^comps",
                          "S comp ^comps",
                          "A comp name=&amp; ^comps",  // entities pass undecoded
                          "E comp ^comps",
                          "E comps",
                      }));
}

// The two ends are cut differently: a line feed is skipped before the text but stops the cut after
// it, so "\n\ta\n" becomes "a\n".
TEST(XmlReader, TextIsTrimmed) {
  struct Case {
    const char* xml;
    const char* text;
  } cases[] = {
      {"<e>  a b  </e>", "T e a b"},  // leading blanks and trailing spaces go
      {"<e>a\t \t</e>", "T e a"},
      {"<e>\n\ta\n</e>", "T e a\n"},  // a trailing line feed stays
      {"<e>x</e>", "T e x"},          // the cut falls on the "<" itself
      {"<e>1 &lt; 2</e>", "T e 1 &lt; 2"},
  };
  for (const Case& c : cases) {
    Recorder r;
    EXPECT_TRUE(r.Parse(c.xml)) << c.xml;
    EXPECT_EQ(r.events, (Events{"S e", c.text, "E e"})) << c.xml;
  }
}

// A child splits its parent's text into separate events. "three" is reported under "a" again,
// which shows that the context returns to the parent once "b" ends.
TEST(XmlReader, TextAroundChildren) {
  Recorder r;
  ASSERT_TRUE(r.Parse("<a>one<b>two</b>three</a>"));
  EXPECT_EQ(r.events, (Events{"S a", "T a one", "S b ^a", "T b two ^a", "E b ^a", "T a three", "E a"}));
}

// "</>" closes the innermost open element, and its end event still carries the name from the start
// tag. Empty or blank input is a successful parse without events.
TEST(XmlReader, EmptyElementsAndNamelessEndTags) {
  struct Case {
    const char* xml;
    Events events;
  } cases[] = {
      {"<x/>", {"S x", "E x"}},
      {"<x />", {"S x", "E x"}},
      {"<x a=\"1\"/>", {"S x", "A x a=1", "E x"}},
      {"<x></>", {"S x", "E x"}},
      {"< x ></ x >", {"S x", "E x"}},
      {"<a/><b/>", {"S a", "E a", "S b", "E b"}},  // several top-level elements
      {"", {}},
      {" \r\n\t", {}},
  };
  for (const Case& c : cases) {
    Recorder r;
    EXPECT_TRUE(r.Parse(c.xml)) << c.xml;
    EXPECT_EQ(r.events, c.events) << c.xml;
  }
}

// Only the result is checked, since events may have been delivered before the error was met. In
// "<!-->" the dashes of the opening cannot also serve as the closing ones, and in "? >" the blank
// keeps the instruction open.
TEST(XmlReader, MalformedInputFails) {
  const char* const cases[] = {
      "<a>",         // unclosed
      "<a><b></a>",  // mismatched end tag
      "<a></A>",     // case counts
      "<a x='1'/>",  // single quotes
      "<a x/>",      // an attribute without a value
      "<a x=/>",
      "<a x=\"1/>",   // unterminated value
      "<a> < </a>",   // stray "<"
      "<a>text",      // text to the end
      "<a></a>junk",  // text after the last element
      "junk",
      "<a></a",  // end tag without ">"
      "<a",
      "<a x=\"1\"",
      "<",
      "< ",
      "<?xml",
      "<?xml ? >",
      "<!-- never closed",
      "<!-->",
      "<!DOCTYPE x [ <!ENTITY e \"v\"> ",  // bracket never closed
      "<!DOCTYPE x",
      "<a><!-- x </a>",
      "<a/>x",
  };
  for (const char* xml : cases) {
    Recorder r;
    EXPECT_FALSE(r.Parse(xml)) << xml;
  }
}

// After the 0 nothing more is delivered: no "y", no "b" and not even the end of "a". The result is
// the same FALSE as for malformed input.
TEST(XmlReader, ACallbackAnsweringZeroStopsTheParse) {
  Recorder r;
  r.stopAt = 2;
  EXPECT_FALSE(r.Parse("<a x=\"1\" y=\"2\"><b/></a>"));
  EXPECT_EQ(r.events, (Events{"S a", "A a x=1"}));
}

TEST(XmlReader, NestingIsBounded) {
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<e>";
    for (int i = 0; i < depth; ++i) s += "</e>";
    return s;
  };
  Recorder ok;
  EXPECT_TRUE(ok.Parse(nested(xmlMaxDepth)));
  // One start and one end for each level.
  EXPECT_EQ(ok.events.size(), size_t(2 * xmlMaxDepth));
  Recorder deep;
  EXPECT_FALSE(deep.Parse(nested(xmlMaxDepth + 1)));
  // A long run of "<" opens no valid element and must fail cleanly, whatever its length.
  Recorder hostile;
  EXPECT_FALSE(hostile.Parse(std::string(1000000, '<') + "<e>"));
  Recorder hostile2;
  // Unclosed elements fail at any limit. What this case adds is that the parse returns at all with
  // 200000 of them open.
  std::string opens;
  for (int i = 0; i < 200000; ++i) opens += "<e>";
  EXPECT_FALSE(hostile2.Parse(opens));
}

TEST(XmlReader, TheBufferIsCutInPlace) {
  // An array, not a pointer to a literal, because the parser writes terminators into it.
  char text[] = "<a k=\"v\">t</a>";
  std::vector<const char*> pieces;
  XmlReader reader;
  InitXmlReader(
      &reader,
      [](XmlReader*, const XmlEvent* e, void* user) -> BOOL {
        auto* p = static_cast<std::vector<const char*>*>(user);
        if (e->kind == xmlAttribute) p->push_back(e->attrValue);
        if (e->kind == xmlText) p->push_back(e->text);
        return TRUE;
      },
      &pieces);
  ASSERT_TRUE(ParseXml(&reader, text));
  // The indexing below needs both pieces, so a wrong count ends the test here.
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], text + 6);  // the value is kept where it was, terminated
  EXPECT_STREQ(pieces[0], "v");
  EXPECT_EQ(pieces[1], text + 9);
  // "t" sits at offset 9 and the "<" of the end tag at 10. That "<" must have become the
  // terminator, yet the end tag was still parsed. The pieces are read after ParseXml has returned
  // and stay valid as long as the buffer does.
  EXPECT_STREQ(pieces[1], "t");
}

}  // namespace
