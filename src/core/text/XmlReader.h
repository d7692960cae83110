// A minimal, callback-driven XML reader that works in place on a writable,
// zero-terminated text: it cuts names, values and texts out of the buffer by
// writing terminating zeros into it and reports each piece to a callback.
// It knows elements, attributes in double quotes and character text, skips
// processing instructions, comments and declarations, passes entities and
// character references through undecoded, and checks nothing beyond
// matching end tags. The component manifest is read with it.
#pragma once

#include "generic/Types.h"

struct XmlReader;
struct XmlEvent;

// Answers 0 to stop the parse, which then fails.
typedef BOOL (*XmlCallback)(XmlReader* context, const XmlEvent* event, void* user);

// Event kinds.
constexpr INT32 xmlElementStart = 1;
constexpr INT32 xmlElementEnd = 2;
constexpr INT32 xmlAttribute = 3;
constexpr INT32 xmlText = 4;

// One reported piece; only the fields of its kind are meaningful. Every text
// points into the parsed buffer.
struct XmlEvent {
  INT32 kind;
  const CHAR* element;    // all kinds
  const CHAR* attrName;   // xmlAttribute
  const CHAR* attrValue;  // xmlAttribute
  const CHAR* text;       // xmlText: leading blanks and trailing spaces and tabs removed
};

// One context per open element; a child's is a copy of its parent's with the
// parent pointer set. The callback gets the context of the element an event
// concerns (for text, the element holding it), so its parent pointer leads
// to the enclosing element. Contexts live on the stack while a parse runs.
struct XmlReader {
  XmlReader* parent;    // null at the top
  const CHAR* element;  // empty at the top
  CHAR* cursor;         // the next character to read
  XmlCallback callback;
  void* user;
};

// Elements may nest this deep; a deeper one fails the parse, so that a
// hostile text cannot run the reader out of stack.
constexpr INT32 xmlMaxDepth = 256;

// Parent null, element name empty, cursor null.
void InitXmlReader(XmlReader* context, XmlCallback callback, void* user);

// Parses every top-level item of text (which is cut up in place). True when
// every item parsed and only blanks follow the last one.
BOOL ParseXml(XmlReader* context, CHAR* text);
