// The type reference pages: the declarations of the model's current scope
// written as HTML, one page per declaring source file, with a type index
// and, in script mode, a method index, all in the compiled source's folder.
// The comments the source reader collected in documentation mode become
// the pages' text; their first characters may hide a symbol ("-", "-f",
// "-s") or force it onto the pages ("+").
#include "script/TypeReference.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/PoolIterator.h"
#include "script/TypeModel.h"

namespace {

constexpr UINT32 kRefNameBytes = 64;  // a symbol's name on a page: at most 63 characters
constexpr const CHAR* kRefTypeIndexPage = "typ.htm";
constexpr const CHAR* kRefMethodIndexPage = "mth.htm";
constexpr const CHAR* kRefPageExtension = ".htm";

// The head every page starts with; the maker as the project's settings name it.
constexpr const CHAR* kRefPageHead =
    "<HTML>\n<HEAD>\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-1\">\n"
    "<META NAME=\"Author\" CONTENT=\"Kemra Entertainment\">\n";
constexpr const CHAR* kRefBodyStart = "<BODY TEXT=\"#000000\" BGCOLOR=\"#FFFFFF\">\n";
constexpr const CHAR* kRefPageEnd = "</BODY>\n</HTML>\n";
constexpr const CHAR* kRefTableHead2 = "<table><col span=\"2\" width=\"140\">\n";
constexpr const CHAR* kRefTableHead3 = "<table><col span=\"3\" width=\"140\">\n";
constexpr const CHAR* kRefIndent = "&nbsp</td><td>";

// What each base type is, for the static page, by base type code 1 to 15.
constexpr const CHAR* kRefBaseTypeTexts[] = {
    "",
    "A truth value, TRUE or FALSE, held in 4 bytes.",
    "A signed 8-bit integer.",
    "An unsigned 8-bit integer.",
    "A signed 16-bit integer.",
    "An unsigned 16-bit integer.",
    "A signed 32-bit integer.",
    "An unsigned 32-bit integer.",
    "A 32-bit floating-point number.",
    "A value of an enumeration, held in 4 bytes unless a typedef narrows it.",
    "A fixed number of elements of one type, written as the element type and the count.",
    "A record of fields.",
    "An engine or script class with fields and methods.",
    "A 32-bit reference to a value or an object, written as the type it refers to and a \"*\".",
    "No value: the result of a method that returns nothing.",
    "A text.",
};

// Case-insensitive order of two names, byte by byte.
bool RefNameLess(const CHAR* a, const CHAR* b) {
  for (;; ++a, ++b) {
    const int ca = (*a >= 'A' && *a <= 'Z') ? *a - 'A' + 'a' : static_cast<unsigned char>(*a);
    const int cb = (*b >= 'A' && *b <= 'Z') ? *b - 'A' + 'a' : static_cast<unsigned char>(*b);
    if (ca != cb || !ca) return ca < cb;
  }
}

// One run of the pages over one model.
class TypeReference {
 public:
  TypeReference(TypeModel* model, const CHAR* filename, BOOL fileFormat)
      : m_(model), fileFormat_(fileFormat), host_(HostOfPool(model->pool)) {
    fi_ = host_ ? host_->GetFiSys() : nullptr;
    if (fi_) fi_->Ops()->SplitPath(fi_, filename, folder_, nullptr);
  }

  // Steps 1 to 3 of the run, and the static page of the base types.
  void WriteAll() {
    if (!fi_) return;
    const SymTok root = Root();
    for (SymTok p : Packages(root)) {
      for (SymTok c : Children(p)) {
        SymRecord* r = m_->GetSymbol(c);
        if (!r || !r->file || r->line <= 0 || !IsDocumented(c)) continue;
        WriteSourcePage(root, r->file);
      }
    }
    WriteIndexPage(kRefTypeIndexPage, "KemraScript Type Index", "Type Index", root,
                   &TypeReference::WriteTypeIndex);
    if (!fileFormat_)
      WriteIndexPage(kRefMethodIndexPage, "KemraScript Method Index", "Method Index", root,
                     &TypeReference::WriteMethodIndex);
    WriteBasePage();
  }

  // Every negated line of the packages and their children made positive.
  void RestoreLines() {
    const SymTok root = Root();
    for (SymTok p : Packages(root)) {
      if (SymRecord* r = m_->GetSymbol(p); r && r->line < 0) r->line = -r->line;
      for (SymTok c : Children(p))
        if (SymRecord* r = m_->GetSymbol(c); r && r->line < 0) r->line = -r->line;
    }
  }

 private:
  // The root of the current scope's table.
  SymTok Root() {
    scSymbol* table = m_->GetTable(m_->rarir);
    return table ? table->rootId : 0;
  }

  // A chain of siblings from first, bounded by the records there are.
  std::vector<SymTok> Chain(SymTok first) {
    std::vector<SymTok> chain;
    UINT32 steps = m_->StepLimit();
    for (SymTok t = first; t && steps; --steps) {
      SymRecord* r = m_->GetSymbol(t);
      if (!r) break;
      chain.push_back(t);
      t = r->next;
    }
    return chain;
  }
  std::vector<SymTok> Children(SymTok sym) {
    SymRecord* r = m_->GetSymbol(sym);
    return r ? Chain(r->child) : std::vector<SymTok>();
  }
  std::vector<SymTok> Packages(SymTok root) {
    std::vector<SymTok> packages;
    for (SymTok t : Children(root))
      if (m_->GetTag(t) == scTagPackage) packages.push_back(t);
    return packages;
  }

  // The superclasses of a class, nearest first.
  std::vector<SymTok> Superclasses(SymTok cls) {
    std::vector<SymTok> supers;
    UINT32 steps = m_->StepLimit();
    for (SymClass* c = m_->As<SymClass>(cls, scTagClass); c && c->super && steps; --steps) {
      supers.push_back(c->super);
      c = m_->As<SymClass>(c->super, scTagClass);
    }
    return supers;
  }

  const CHAR* Text(SymStr name) {
    const CHAR* text = name ? m_->NameText(name) : nullptr;
    return text ? text : "";
  }
  const CHAR* Comment(SymTok sym) {
    SymRecord* r = m_->GetSymbol(sym);
    return r ? Text(r->comment) : "";
  }
  // The symbol's name, at most 63 characters.
  void Name(SymTok sym, CHAR* buf) {
    SymRecord* r = m_->GetSymbol(sym);
    m_->GetNameText(r ? r->name : 0, buf, kRefNameBytes);
  }

  // Output to the page being written; a failed write is remembered.
  void Put(const CHAR* text) {
    if (!out_) return;
    if (!out_->vtbl->WriteString(out_, text)) ok_ = FALSE;
  }
  void Printf(const CHAR* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    Put(text.c_str());
  }
  void Anchor(const CHAR* name) { Printf("<a name=\"%s\"></a>\n", name); }
  void Indent(INT32 times) {
    for (INT32 i = 0; i < times; ++i) Put(kRefIndent);
  }
  // Comment text with '<', '>' and '&' as character references, so that
  // no comment can end a tag or start markup of its own.
  void PutEscaped(const CHAR* text, size_t length) {
    std::string escaped;
    for (size_t i = 0; i < length; ++i) {
      switch (text[i]) {
        case '<':
          escaped += "&lt;";
          break;
        case '>':
          escaped += "&gt;";
          break;
        case '&':
          escaped += "&amp;";
          break;
        default:
          escaped += text[i];
      }
    }
    Put(escaped.c_str());
  }

  // Comment directives.
  static BOOL Forced(const CHAR* comment) { return comment[0] == '+'; }
  BOOL Hidden(const CHAR* comment) {
    if (comment[0] != '-') return FALSE;
    if (comment[1] == 'f') return fileFormat_;
    if (comment[1] == 's') return !fileFormat_;
    return TRUE;
  }
  // The comment without a leading "+", "+f" or "+s".
  static const CHAR* Printed(const CHAR* comment) {
    if (comment[0] != '+') return comment;
    return comment[1] == 'f' || comment[1] == 's' ? comment + 2 : comment + 1;
  }

  // Whether a superclass of the method's class declares a method of its name.
  BOOL Overrides(SymTok method) {
    SymRecord* r = m_->GetSymbol(method);
    if (!r) return FALSE;
    const SymStr name = r->name;
    for (SymTok c : Superclasses(r->parent))
      if (m_->FindMethod(c, name)) return TRUE;
    return FALSE;
  }

  // The documented-symbol rules of the mode.
  BOOL IsDocumented(SymTok sym) {
    const UINT32 tag = m_->GetTag(sym);
    const CHAR* comment = Comment(sym);
    if (Hidden(comment)) return FALSE;
    // File-format mode describes what is stored: no method, "+" or not
    // (its "See also" would name an anchor no page of the mode holds).
    if (tag == scTagMethod && fileFormat_) return FALSE;
    if (Forced(comment)) return TRUE;
    if (fileFormat_) {
      if (tag == scTagTypedef) return FALSE;
      if (m_->GetAttributeBool(sym, "aNoWrite")) return FALSE;
      if (m_->IsPointer(sym) && !m_->GetAttributeBool(sym, "aOwn") && !m_->GetAttributeBool(sym, "aRef"))
        return FALSE;
    }
    if (tag == scTagMethod) {
      SymMethod* m = m_->As<SymMethod>(sym, scTagMethod);
      if (!(m->flags & symmVirtual) || (m->flags & symmPrivate)) return FALSE;
      if (Overrides(sym)) return FALSE;
    }
    return TRUE;
  }

  // A class without fields, methods and superclass, or a struct without
  // fields: a declaration only, which no page shows.
  BOOL IsEmptyCompound(SymRecord* r) {
    if (r->tag == scTagClass) {
      auto* c = static_cast<SymClass*>(r);
      return !c->child && !c->methods && !c->super;
    }
    return r->tag == scTagStruct && !r->child;
  }

  // The page a link to the symbol names, into page (256 bytes); FALSE when
  // it has none. A symbol that is not documented has no anchor on any page,
  // so it has no page either.
  BOOL PageOf(SymTok sym, CHAR* page) {
    page[0] = 0;
    SymRecord* r = m_->GetSymbol(sym);
    if (!r) return FALSE;
    if (r->tag == scTagType) {
      auto* t = static_cast<SymType*>(r);
      if (t->baseType == symENUM || t->baseType == symSTRUCT || t->baseType == symCLASS)
        return PageOf(t->target, page);
      std::strcpy(page, kTypeReferenceBasePage);
      return TRUE;
    }
    if (IsEmptyCompound(r) || !r->file || !IsDocumented(sym)) return FALSE;
    return PageOfFile(r->file, page);
  }
  // The page of a source file: its name with the extension ".htm".
  BOOL PageOfFile(SymStr file, CHAR* page) {
    fi_->Ops()->SplitPath(fi_, Text(file), nullptr, page);
    if (CHAR* dot = fi_->Ops()->FindExtension(fi_, page)) *dot = 0;
    if (std::strlen(page) + std::strlen(kRefPageExtension) > fiMaxPath) return FALSE;
    std::strcat(page, kRefPageExtension);
    return TRUE;
  }
  // A page other than the one being written: a link to the page being
  // written is plain text.
  BOOL LinkPage(SymTok sym, CHAR* page) { return PageOf(sym, page) && std::strcmp(page, page_) != 0; }

  // Opens a page of the compiled source's folder, writes it and closes it;
  // a page that cannot be created is skipped. A raise while writing closes
  // the page and passes on.
  template <class Body>
  BOOL WritePage(const CHAR* pageName, const CHAR* description, const CHAR* title, Body body, CHAR* path) {
    fi_->Ops()->JoinPath(fi_, path, folder_, pageName);
    // The third argument, the package file type code, is ignored.
    fiFile* stream = fi_->Ops()->OpenFile(fi_, path, fiModeWrite, 0);
    if (!stream) return FALSE;
    out_ = stream;
    ok_ = TRUE;
    std::strcpy(page_, pageName);
    exTRY {
      Put(kRefPageHead);
      Printf("<META NAME=\"Description\" CONTENT=\"%s\">\n", description);
      Put(title);
      Put(kRefBodyStart);
      body();
      Put(kRefPageEnd);
    }
    exCATCH {
      exMarkRethrow();
    }
    exEND
    out_ = nullptr;
    page_[0] = 0;
    stream->vtbl->Release(stream);
    exPopTry(FALSE);
    return ok_;
  }

  void WriteIndexPage(const CHAR* pageName, const CHAR* description, const CHAR* heading, SymTok root,
                      void (TypeReference::*index)(SymTok)) {
    CHAR title[128];
    std::snprintf(title, sizeof(title), "<TITLE>%s </TITLE>\n</HEAD>\n", description);
    FILENAME path;
    WritePage(
        pageName, description, title,
        [&] {
          Printf("<H1>%s</H1>\n", heading);
          (this->*index)(root);
        },
        path);
  }

  // One source file's page: every symbol of the root declared in it.
  void WriteSourcePage(SymTok root, SymStr file) {
    FILENAME name, path;
    file_ = file;
    const BOOL written = PageOfFile(file, name) &&
                         WritePage(
                             name, "KemraScript Reference", "<TITLE>KemraScript Reference</TITLE>\n</HEAD>\n",
                             [&] { WriteSymbol(root, file, 0, TRUE, FALSE); }, path);
    // Every symbol of the file counts as written, also where the page
    // could not be: each file is tried once.
    for (SymTok p : Packages(root))
      for (SymTok c : Children(p))
        if (SymRecord* r = m_->GetSymbol(c); r && r->line > 0 && m_->SameName(r->file, file))
          r->line = -r->line;
    file_ = 0;
    if (written) OutputPrintf(host_, "HTML file %s saved\n", path);
  }

  void WriteSymbolList(SymTok first, SymStr file, INT32 depth, BOOL inArgs) {
    BOOL isFirst = TRUE;
    for (SymTok t : Chain(first)) {
      WriteSymbol(t, file, depth, isFirst, inArgs);
      isFirst = FALSE;
    }
  }

  void WriteSymbol(SymTok sym, SymStr file, INT32 depth, BOOL first, BOOL inArgs) {
    SymRecord* r = m_->GetSymbol(sym);
    if (!r) return;
    if (r->tag == scTagRoot) {
      WriteSymbolList(r->child, file, depth, FALSE);
      return;
    }
    if (r->tag == scTagPackage) {
      // The page shows the package's records declared in its file.
      for (SymTok c : Children(sym)) {
        SymRecord* child = m_->GetSymbol(c);
        if (child && child->file && m_->SameName(child->file, file)) WriteSymbol(c, file, 0, FALSE, FALSE);
      }
      return;
    }
    if (!IsDocumented(sym)) return;
    CHAR name[kRefNameBytes];
    Name(sym, name);
    switch (r->tag) {
      case scTagConstInt:
        Anchor(name);
        Printf("int %s = %d<br><br>\n", name, static_cast<SymConstInt*>(r)->value);
        break;
      case scTagConstFloat:
        Anchor(name);
        Printf("REAL %s = %g<br><br>\n", name, static_cast<double>(static_cast<SymConstFloat*>(r)->value));
        break;
      case scTagTypedef: {
        const SymTok type = static_cast<SymField*>(r)->type;
        Anchor(name);
        WriteComment(Comment(sym), depth);
        Put("typedef ");
        WriteTypeLink(type);
        Printf(" <b>%s</b>;<br><br>\n", name);
        break;
      }
      case scTagEnumField:
        Put("<tr>");
        for (INT32 i = 0; i < depth; ++i) Put(" <td>");
        Printf("<i>%s</i> =<td>0x%x\n", name, static_cast<UINT32>(static_cast<SymEnumField*>(r)->value));
        WriteComment(Comment(sym), depth + 2);
        break;
      case scTagEnum:
        if (!r->child) break;
        Anchor(name);
        Printf("<h4>enum %s {</h4>\n", name);
        WriteComment(Comment(sym), depth);
        Put(kRefTableHead2);
        WriteSymbolList(r->child, file, depth + 1, FALSE);
        Put("</table>};<br><br>\n");
        break;
      case scTagField: {
        auto* f = static_cast<SymField*>(r);
        if (f->flags & symfPrivate) break;
        const SymTok type = f->type;
        if (!(inArgs && first)) {
          Put("<tr><td>");
          Indent(depth - 1);
        }
        WriteTypeLink(type);
        Printf("</td><td>%s%c\n", name, inArgs ? ' ' : ';');
        WriteComment(Comment(sym), depth + 2);
        break;
      }
      case scTagStruct:
        if (!r->child) break;
        Anchor(name);
        Printf("<h4>struct %s {</h4>\n", name);
        WriteComment(Comment(sym), depth);
        if (fileFormat_ && m_->GetAttributeBool(sym, "aNoFieldNames"))
          Put("NOTE: Field names are not written<br>\n");
        Put(kRefTableHead2);
        WriteSymbolList(m_->GetSymbol(sym)->child, file, depth + 1, FALSE);
        Put("</table>};<br><br>\n");
        break;
      case scTagArgs:
        WriteSymbolList(r->child, file, depth, TRUE);
        break;
      case scTagMethod:
        WriteMethod(sym, file, depth, name);
        break;
      case scTagClass:
        WriteClass(sym, file, depth, name);
        break;
      default:
        break;
    }
  }

  void WriteMethod(SymTok sym, SymStr file, INT32 depth, const CHAR* name) {
    SymMethod* m = m_->As<SymMethod>(sym, scTagMethod);
    CHAR className[kRefNameBytes];
    Name(m->parent, className);
    const UINT32 flags = m->flags;
    const SymTok returnType = m->returnType;
    const SymTok args = m->args;
    Printf("<a name=\"%s_%s\"></a>\n", className, name);
    Put(kRefTableHead3);
    Put("<tr><td>");
    Indent(depth - 1);
    if (flags & symmFinal) Put("final ");
    if (flags & symmProtected)
      Put("protected ");
    else if (flags & symmPrivate)
      Put("private ");
    WriteTypeLink(returnType);
    Printf("</td><td>%s</td><td>(", name);
    SymRecord* a = m_->GetSymbol(args);
    if (a && a->child)
      WriteSymbol(args, file, depth + 2, TRUE, TRUE);
    else
      Put("<a href=\"KemraScript.htm#void\">void</a></td></tr>\n");
    Put("<tr><td>");
    Indent(depth + 1);
    Put(")</td></tr></table>\n");
    WriteMethodComment(sym);
    Put("<br>\n");
  }

  void WriteClass(SymTok sym, SymStr file, INT32 depth, const CHAR* name) {
    SymClass* c = m_->As<SymClass>(sym, scTagClass);
    if (!c->child && !c->methods && !c->super) return;
    const SymTok super = c->super, fields = c->child, methods = c->methods;
    Anchor(name);
    Printf("<h3>class %s ", name);
    if (super) {
      CHAR superName[kRefNameBytes];
      Name(super, superName);
      FILENAME page;
      if (LinkPage(super, page))
        Printf(": public <a href=\"%s#%s\"> %s</a>", page, superName, superName);
      else
        Printf(": public %s", superName);
    }
    Put("{</h3>\n");
    WriteComment(Comment(sym), depth);
    if (fileFormat_) WriteRuntimeClass(name);
    Put(kRefTableHead2);
    if (fileFormat_ && WriteInheritedFields(sym, depth))
      Printf("<tr><td><i>From class</i> </td><td><b>%s</b>:</td></tr>\n", name);
    WriteSymbolList(fields, file, depth + 1, FALSE);
    Put("<tr> </tr>\n<tr> </tr>\n");
    Put("</table>\n");
    WriteSymbolList(methods, file, depth + 1, FALSE);
    Put("};<br><br>\n");
  }

  // For an authoring class (the class table's class of the name is a kind
  // of auObject): the engine class it edits.
  void WriteRuntimeClass(const CHAR* name) {
    spClassTable* table = host_->GetSpClassTable();
    spClass* cls = table ? table->Ops()->FindClassByName(table, name) : nullptr;
    if (!cls || !IsKindNamed(cls, kAuObjectName)) return;
    const CHAR* engineName = static_cast<auClass*>(cls)->engineClassName.get();
    if (!engineName || !*engineName) return;
    CHAR runtime[kRefNameBytes];
    std::snprintf(runtime, sizeof(runtime), "%s", engineName);
    FILENAME page;
    const SymTok engineType = m_->FindTypeByName(runtime);
    if (engineType && m_->IsClass(engineType) && LinkPage(engineType, page))
      Printf("<b>Runtime Class:</b> <a href=\"%s#%s\"> %s</a>\n", page, runtime, runtime);
    else
      Printf("<b>Runtime Class:</b> %s\n", runtime);
  }

  // The fields of the superclasses, the most basic first; TRUE when any
  // were written.
  BOOL WriteInheritedFields(SymTok cls, INT32 depth) {
    std::vector<SymTok> supers = Superclasses(cls);
    BOOL any = FALSE;
    for (auto it = supers.rbegin(); it != supers.rend(); ++it) {
      SymRecord* s = m_->GetSymbol(*it);
      if (!s || !s->child) continue;
      const SymTok fields = s->child;
      CHAR name[kRefNameBytes];
      Name(*it, name);
      Put("<tr><td>");
      Indent(depth);
      FILENAME page;
      if (LinkPage(*it, page))
        Printf("<i>From class</i></td><td><a href=\"%s#%s\"> %s:</a></tr>\n", page, name, name);
      else
        Printf("<i>From class</i></td><td>%s:</tr>\n", name);
      WriteSymbolList(fields, file_, depth + 1, FALSE);
      any = TRUE;
    }
    return any;
  }

  void WriteTypeLink(SymTok type) {
    UINT32 pointers = 0;
    UINT32 steps = m_->StepLimit();
    SymType* t = m_->As<SymType>(type, scTagType);
    while (t && t->baseType == symPOINTER && steps--) {
      ++pointers;
      type = t->target;
      t = m_->As<SymType>(type, scTagType);
    }
    SymRecord* r = m_->GetSymbol(type);
    if (!r) return;
    if (t && t->baseType == symARRAY) {
      const SymTok element = t->target;
      const UINT32 size = t->size;
      const UINT32 elementSize = m_->GetSize(element);
      if (steps) WriteTypeLink(element);
      Printf("[%d]", static_cast<INT32>(elementSize ? size / elementSize : 0));
    } else {
      CHAR name[kRefNameBytes];
      SymTok named = type;
      if (t && (t->baseType == symENUM || t->baseType == symSTRUCT || t->baseType == symCLASS)) {
        named = t->target;
        Name(named, name);
      } else if (t) {
        std::snprintf(name, sizeof(name), "%s", BaseTypeName(t->baseType));
      } else {
        Name(named, name);  // a typedef
      }
      FILENAME page;
      if (LinkPage(named, page))
        Printf("<a href=\"%s#%s\"> %s</a>", page, name, name);
      else
        Put(name);
    }
    for (UINT32 i = 0; i < pointers; ++i) Put("*");
  }

  // The comment's lines (split at CR, LF or CR LF), each as "// " and the
  // line: at depth 0 a preformatted block, deeper in table cells.
  void WriteComment(const CHAR* comment, INT32 depth) {
    const CHAR* text = Printed(comment);
    if (depth == 0 && !*comment) return;
    if (depth == 0) Put("<pre>\n");
    BOOL firstLine = TRUE;
    if (*comment) {
      for (const CHAR* line = text;;) {
        const CHAR* end = line;
        while (*end && *end != '\r' && *end != '\n') ++end;
        if (depth > 0) {
          if (firstLine) {
            Put("</td><td>");
          } else {
            Put("</td></tr><tr><td>");
            Indent(depth - 1);
          }
        }
        Put("// ");
        PutEscaped(line, static_cast<size_t>(end - line));
        Put("\n");
        firstLine = FALSE;
        if (!*end) break;
        line = end + (end[0] == '\r' && end[1] == '\n' ? 2 : 1);
      }
    }
    Put(depth == 0 ? "</pre>\n" : "</td></tr>\n");
  }

  void PutCommentLines(const CHAR* comment) {
    for (const CHAR* line = Printed(comment);;) {
      const CHAR* end = line;
      while (*end && *end != '\r' && *end != '\n') ++end;
      Put("// ");
      PutEscaped(line, static_cast<size_t>(end - line));
      Put("\n");
      if (!*end) break;
      line = end + (end[0] == '\r' && end[1] == '\n' ? 2 : 1);
    }
  }

  // The method's comment, after a "See also" line naming the nearest
  // superclass whose method of that name carries a comment (else the most
  // basic one declaring it); its own lines when it is the first
  // declaration or its comment starts with "+".
  void WriteMethodComment(SymTok method) {
    const CHAR* comment = Comment(method);
    if (!*comment) return;
    SymRecord* r = m_->GetSymbol(method);
    const SymStr methodName = r->name;
    SymTok seeAlso = 0;
    for (SymTok c : Superclasses(r->parent)) {
      const SymTok declared = m_->FindMethod(c, methodName);
      if (!declared) continue;
      seeAlso = c;
      const CHAR* inherited = Comment(declared);
      if (*inherited) break;
    }
    Put("<pre>\n");
    if (seeAlso) {
      CHAR className[kRefNameBytes], name[kRefNameBytes];
      Name(seeAlso, className);
      Name(method, name);
      FILENAME page;
      if (LinkPage(seeAlso, page))
        Printf("// See also <a href=\"%s#%s_%s\">%s::%s</a>\n", page, className, name, className, name);
      else
        Printf("// See also %s::%s\n", className, name);
    }
    if (!seeAlso || Forced(comment)) PutCommentLines(comment);
    Put("</pre>\n");
  }

  // The symbols an index lists, sorted by name without regard to case;
  // names equal but for case keep their storage order.
  void SortByName(std::vector<SymTok>& symbols) {
    std::stable_sort(symbols.begin(), symbols.end(), [this](SymTok a, SymTok b) {
      CHAR na[kRefNameBytes], nb[kRefNameBytes];
      Name(a, na);
      Name(b, nb);
      return RefNameLess(na, nb);
    });
  }

  void WriteTypeIndex(SymTok root) {
    std::vector<SymTok> types;
    for (SymTok p : Packages(root)) {
      for (SymTok c : Children(p)) {
        SymRecord* r = m_->GetSymbol(c);
        const BOOL listed = r->tag == scTagTypedef || (r->tag == scTagEnum && r->child) ||
                            ((r->tag == scTagStruct || r->tag == scTagClass) && !IsEmptyCompound(r));
        if (listed && IsDocumented(c)) types.push_back(c);
      }
    }
    SortByName(types);
    for (SymTok t : types) {
      FILENAME page;
      if (!PageOf(t, page)) continue;
      CHAR name[kRefNameBytes];
      Name(t, name);
      Printf("<a href=\"%s#%s\" target=\"ref\"> %s</a><br>\n", page, name, name);
    }
  }

  void WriteMethodIndex(SymTok root) {
    std::vector<SymTok> methods;
    for (SymTok p : Packages(root))
      for (SymTok c : Children(p))
        if (SymClass* cls = m_->As<SymClass>(c, scTagClass))
          for (SymTok m : Chain(cls->methods))
            if (IsDocumented(m)) methods.push_back(m);
    SortByName(methods);
    Put("<pre>\n");
    for (SymTok m : methods) {
      SymMethod* method = m_->As<SymMethod>(m, scTagMethod);
      if (!(method->flags & symmVirtual) || (method->flags & symmPrivate)) continue;
      const SymTok cls = method->parent;
      FILENAME page;
      if (!PageOf(cls, page)) continue;
      CHAR className[kRefNameBytes], name[kRefNameBytes];
      Name(cls, className);
      Name(m, name);
      Printf("<a href=\"%s#%s_%s\" target=\"ref\"> %s (%s)</a>\n", page, className, name, name, className);
    }
    Put("</pre>\n");
  }

  // The static page of the base types: one anchor per base-type name.
  void WriteBasePage() {
    FILENAME path;
    WritePage(
        kTypeReferenceBasePage, "KemraScript Base Types", "<TITLE>KemraScript Base Types</TITLE>\n</HEAD>\n",
        [&] {
          Put("<H1>Base Types</H1>\n");
          for (UINT32 base = symBOOLEAN; base < symMAXENUM; ++base) {
            Anchor(BaseTypeName(base));
            Printf("<h4>%s</h4>\n%s<br><br>\n", BaseTypeName(base), kRefBaseTypeTexts[base]);
          }
        },
        path);
  }

  TypeModel* m_;
  BOOL fileFormat_;
  spInstance* host_;
  fiSys* fi_ = nullptr;
  FILENAME folder_ = {};   // the compiled source's folder
  fiFile* out_ = nullptr;  // the page being written
  BOOL ok_ = TRUE;         // every write of the page succeeded
  CHAR page_[256] = {};    // its name
  SymStr file_ = 0;        // the declaring file of the source page being written
};

}  // namespace

void WriteTypeReference(TypeModel* model, const CHAR* filename, BOOL fileFormat) {
  if (!model || !filename || !model->pool) return;
  TypeReference pages(model, filename, fileFormat);
  model->fileFormat = fileFormat;
  exTRY {
    pages.WriteAll();
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  // Lines were negated so that each file's page is written once: positive
  // again on every path, a raise part way included.
  pages.RestoreLines();
  model->fileFormat = FALSE;
  exPopTry(FALSE);
}
