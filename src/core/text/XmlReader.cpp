// The XML reader: one recursive item parser over the cursor. Every step
// checks for the terminating zero before it moves on, so no input can lead
// the reader past the end of its text.
#include "core/text/XmlReader.h"

#include "core/text/spString.h"

namespace {

bool IsXmlBlank(CHAR c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsNameChar(CHAR c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == ':' || c == '_';
}

CHAR* SkipBlanks(CHAR* p) {
  while (IsXmlBlank(*p)) ++p;
  return p;
}

bool Report(XmlReader* context, INT32 kind, const CHAR* attrName, const CHAR* attrValue, const CHAR* text) {
  if (!context->callback) return true;
  XmlEvent event{kind, context->element, attrName, attrValue, text};
  return context->callback(context, &event, context->user) != 0;
}

// A processing instruction, from just after its "?": up to the next "?" or
// ">", over a "?", then ">" must follow.
bool SkipInstruction(XmlReader* context, CHAR* p) {
  while (*p && *p != '?' && *p != '>') ++p;
  if (*p == '?') ++p;
  if (*p != '>') return false;
  context->cursor = p + 1;
  return true;
}

// A comment or declaration, from just after its "!".
bool SkipDeclaration(XmlReader* context, CHAR* p) {
  if (p[0] == '-' && p[1] == '-') {
    for (p += 2; *p; ++p) {
      if (p[0] == '-' && p[1] == '-' && p[2] == '>') {
        context->cursor = p + 3;
        return true;
      }
    }
    return false;
  }
  for (; *p && *p != '>'; ++p) {
    if (*p == '[') {  // an internal part is stepped over whole, ">" and all
      while (*p && *p != ']') ++p;
      if (!*p) return false;
    }
  }
  if (*p != '>') return false;
  context->cursor = p + 1;
  return true;
}

// The attributes of a start tag, up to "/", ">" or the end of the text.
bool ParseAttributes(XmlReader* context, CHAR*& p) {
  while (*p && *p != '/' && *p != '>') {
    CHAR* name = p;
    while (IsNameChar(*p)) ++p;
    CHAR* equals = FindChar(p, '=');
    if (!equals) return false;
    *p = 0;  // whatever lies between the name and "=" is cut away
    p = SkipBlanks(equals + 1);
    if (*p != '"') return false;
    CHAR* value = ++p;
    p = FindChar(p, '"');
    if (!p) return false;
    *p++ = 0;
    if (!Report(context, xmlAttribute, name, value, nullptr)) return false;
    p = SkipBlanks(p);
  }
  return true;
}

bool ParseItem(XmlReader* context, INT32 depth);

// The content of an element, from just after its start tag to just after the
// "/" of its end tag.
bool ParseContent(XmlReader* context, INT32 depth, CHAR*& p) {
  for (;;) {
    p = SkipBlanks(p);
    if (!*p) return false;
    if (*p == '<') {
      ++p;
    } else {
      CHAR* text = p;
      while (*p && *p != '<') ++p;
      if (!*p) return false;
      CHAR* end = p;
      while (end > text && (end[-1] == ' ' || end[-1] == '\t')) --end;
      *end = 0;  // may overwrite the "<" itself, which then counts as read
      if (!Report(context, xmlText, nullptr, nullptr, text)) return false;
      ++p;
    }
    p = SkipBlanks(p);
    if (*p == '/') {
      ++p;
      return true;
    }
    XmlReader child = *context;
    child.parent = context;
    child.cursor = p;
    if (!ParseItem(&child, depth + 1)) return false;
    p = child.cursor;
  }
}

// An end tag from just after its "/" (or the "/" of an empty element). An
// empty name closes any element; another name must match exactly.
bool ParseEndTag(XmlReader* context, CHAR* p) {
  p = SkipBlanks(p);
  const CHAR* name = p;
  while (IsNameChar(*p)) ++p;
  INT32 length = static_cast<INT32>(p - name);
  p = SkipBlanks(p);
  if (*p != '>') return false;
  if (length > 0 &&
      (StrLength(context->element) != length || MemCompare(name, context->element, length) != 0))
    return false;
  context->cursor = p + 1;
  return Report(context, xmlElementEnd, nullptr, nullptr, nullptr);
}

// One item from just after its "<": a processing instruction, a comment, a
// declaration or an element with its content and end tag.
bool ParseItem(XmlReader* context, INT32 depth) {
  CHAR* p = SkipBlanks(context->cursor);
  if (!*p) return false;
  if (*p == '?') return SkipInstruction(context, p + 1);
  if (*p == '!') return SkipDeclaration(context, p + 1);
  if (depth >= xmlMaxDepth) return false;

  CHAR* name = p;
  while (IsNameChar(*p)) ++p;
  CHAR after = *p;
  *p = 0;
  if (after) ++p;
  context->element = name;
  p = SkipBlanks(p);
  if (!Report(context, xmlElementStart, nullptr, nullptr, nullptr)) return false;

  if (after != '/' && after != '>') {
    if (!ParseAttributes(context, p)) return false;
    if (*p != '/' && *p != '>') return false;
    after = *p++;
  }
  if (after == '>' && !ParseContent(context, depth, p)) return false;
  return ParseEndTag(context, p);
}

}  // namespace

void InitXmlReader(XmlReader* context, XmlCallback callback, void* user) {
  context->parent = nullptr;
  context->element = "";
  context->cursor = nullptr;
  context->callback = callback;
  context->user = user;
}

BOOL ParseXml(XmlReader* context, CHAR* text) {
  if (!text) return FALSE;
  context->cursor = text;
  for (;;) {
    CHAR* p = SkipBlanks(context->cursor);
    context->cursor = p;
    if (!*p) return TRUE;
    if (*p != '<') return FALSE;
    XmlReader item = *context;
    item.cursor = p + 1;
    if (!ParseItem(&item, 0)) return FALSE;
    context->cursor = item.cursor;
  }
}
