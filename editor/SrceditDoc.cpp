/*
 * Holds a source file as an array of lines and serves the component's reads and edits of it. Load
 * reads the whole file once, turns its line ends into zeros and lets each line point into that
 * copy; a line gets a block of its own when Buffer first makes it writable. The copy in m_file
 * must therefore outlive the lines that point into it. Writing goes in pairs, GetLineBuffer and
 * then ReleaseLineBuffer, which settles the length. Serialize joins the lines again with the one
 * line end kept in m_lineEnd.
 */
#include "editor/SrceditDoc.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "editor/HtmlLanguage.h"
#include "editor/ScriptLanguage.h"
#include "platform/mfc/Archive.h"

IMPLEMENT_DYNCREATE(CSrceditDoc, CSourceDocMfc)

namespace {

// The language of a path's extension, compared without regard to case.
int32_t LanguageOfPath(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder, so "C:\a.tav\readme" has no extension and no
  // language.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return kLanguageNone;
  std::string extension = path.substr(dot);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (extension == ".tav" || extension == ".ksc") return kLanguageScript;
  if (extension == ".htm" || extension == ".html") return kLanguageHtml;
  return kLanguageNone;
}

}  // namespace

CSrceditText::CSrceditText(CSrceditText&& other) noexcept
    : m_text(other.m_text), m_length(other.m_length), m_capacity(other.m_capacity) {
  // The source is left with the empty literal and capacity 0: it still reads as an empty text, and
  // its destructor does not free the block handed over.
  other.m_text = "";
  other.m_length = 0;
  other.m_capacity = 0;
}

CSrceditText& CSrceditText::operator=(CSrceditText&& other) noexcept {
  if (this != &other) {
    Free();
    m_text = other.m_text;
    m_length = other.m_length;
    m_capacity = other.m_capacity;
    other.m_text = "";
    other.m_length = 0;
    other.m_capacity = 0;
  }
  return *this;
}

void CSrceditText::Free() {
  // Capacity 0 marks text this object does not own, either the literal or a piece of the
  // document's file copy.
  if (m_capacity > 0) delete[] const_cast<char*>(m_text);
}

char* CSrceditText::Buffer(int32_t minLength) {
  const int32_t length = std::max(m_length, minLength);
  // Text that is not owned is copied even when it is long enough. A length of 40 gets a capacity
  // of 60, one of 4 gets the least, 15; the inner minimum keeps the sum within 32 bits.
  if (m_capacity == 0 || length > m_capacity) {
    // A block of its own, with room to grow by half so that typing into a
    // line copies it now and then, not at every character.
    const int32_t capacity = std::max<int32_t>(15, length + std::min(length / 2, INT32_MAX - length));
    auto* block = new char[static_cast<size_t>(capacity) + 1];
    std::memcpy(block, m_text, static_cast<size_t>(m_length));
    // The old block is the source of the copy above, so it can go only now.
    Free();
    m_text = block;
    m_capacity = capacity;
  }
  auto* text = const_cast<char*>(m_text);
  // Clears the added characters and the ending zero together: growing from 5 to 8 writes bytes 5
  // to 8. Left-over text from before a SetLength is wiped in the same way.
  std::memset(text + m_length, 0, static_cast<size_t>(length - m_length) + 1);
  m_length = length;
  return text;
}

void CSrceditText::SetLength(int32_t length) {
  const int32_t kept = length < 0 ? static_cast<int32_t>(strnlen(m_text, static_cast<size_t>(m_length)))
                                  : std::min(length, m_length);
  // An unchanged length returns here, so a line still in the file copy is not moved to a block for
  // nothing.
  if (kept == m_length) return;
  Buffer(0)[kept] = '\0';
  m_length = kept;
}

CSrceditDoc::CSrceditDoc() { DeleteContents(); }

void CSrceditDoc::Reserve(size_t count) {
  if (count <= m_lines.capacity()) return;
  // A full array of 800 lines grows by 100, so asking for 801 makes room for 900; 8 lines grow by
  // 4.
  const size_t step = std::clamp<size_t>(m_lines.size() / 8, 4, 1024);
  m_lines.reserve(std::max(count, m_lines.capacity() + step));
}

void CSrceditDoc::Grow(int32_t line) {
  if (line < static_cast<int32_t>(m_lines.size())) return;
  const auto count = static_cast<size_t>(line) + 1;
  Reserve(count);
  m_lines.resize(count);
}

CSourceLanguage* CSrceditDoc::GetLanguage() {
  if (m_language == kLanguageScript) return &ScriptLanguage();
  if (m_language == kLanguageHtml) return &HtmlLanguage();
  return nullptr;
}

int32_t CSrceditDoc::GetLineCount() { return static_cast<int32_t>(m_lines.size()); }

const char* CSrceditDoc::GetLineText(int32_t line) {
  if (line < 0) return "";
  Grow(line);
  // Growing the array moves its entries but not their characters, so a pointer returned earlier
  // outlasts added lines. Writing to or deleting its own line can end it.
  return m_lines[line].text.c_str();
}

int32_t CSrceditDoc::GetLineLength(int32_t line) {
  if (line < 0) return 0;
  Grow(line);
  return m_lines[line].text.size();
}

void CSrceditDoc::DeleteLines(int32_t first, int32_t count) {
  const auto size = static_cast<int32_t>(m_lines.size());
  first = std::clamp(first, 0, size);
  count = std::clamp(count, 0, size - first);
  m_lines.erase(m_lines.begin() + first, m_lines.begin() + first + count);
}

void CSrceditDoc::InsertLine(int32_t index) {
  // Making room first keeps the insertion from growing the array by the vector's own larger steps.
  Reserve(m_lines.size() + 1);
  index = std::clamp(index, 0, static_cast<int32_t>(m_lines.size()));
  m_lines.insert(m_lines.begin() + index, CSrceditLine{});
}

char* CSrceditDoc::GetLineBuffer(int32_t line, int32_t minLength) {
  if (line < 0) return nullptr;
  Grow(line);
  return m_lines[line].text.Buffer(minLength);
}

void CSrceditDoc::ReleaseLineBuffer(int32_t line, int32_t newLength) {
  if (line < 0 || line >= static_cast<int32_t>(m_lines.size())) return;
  m_lines[line].text.SetLength(newLength);
}

uint16_t CSrceditDoc::GetLineState(int32_t line) {
  if (line < 0) return 0;
  Grow(line);
  return m_lines[line].state;
}

void CSrceditDoc::SetLineState(int32_t line, uint16_t state) {
  if (line < 0) return;
  Grow(line);
  m_lines[line].state = state;
}

void CSrceditDoc::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU) {
  // The base call comes first because the title and the language are both taken from the
  // m_strPathName it sets.
  CSourceDocMfc::SetPathName(lpszPathName, bAddToMRU);
  SetTitle(m_strPathName.c_str());
  SetLanguage(LanguageOfPath(m_strPathName));
}

void CSrceditDoc::SetLanguage(int32_t language) {
  if (language == m_language) return;
  m_language = language;
  Rescan(0, GetLineCount() - 1);
  UpdateAllViews(nullptr);
}

void CSrceditDoc::StampLineNumbers() {
  for (size_t i = 0; i < m_lines.size(); ++i) m_lines[i].savedLine = static_cast<int32_t>(i);
}

int32_t CSrceditDoc::FindSavedLine(int32_t savedLine) const {
  for (size_t i = 0; i < m_lines.size(); ++i)
    if (m_lines[i].savedLine == savedLine) return static_cast<int32_t>(i);
  return -1;
}

int32_t CSrceditDoc::GetSavedLine(int32_t line) const {
  return line >= 0 && line < static_cast<int32_t>(m_lines.size()) ? m_lines[line].savedLine : -1;
}

void CSrceditDoc::DeleteContents() {
  // The lines go before the file copy they point into. The empty line inserted below keeps a
  // cleared document at one line, not none.
  m_lines.clear();
  m_lines.shrink_to_fit();
  m_file = {};
  InsertLine(0);
  m_lineEnd = "\r\n";
  ClearUndo();
  Bookmarks().Clear();
}

BOOL CSrceditDoc::OnOpenDocument(LPCTSTR lpszPathName) {
  if (!CSourceDocMfc::OnOpenDocument(lpszPathName)) return FALSE;
  StampLineNumbers();
  return TRUE;
}

BOOL CSrceditDoc::OnSaveDocument(LPCTSTR lpszPathName) {
  StampLineNumbers();
  return CSourceDocMfc::OnSaveDocument(lpszPathName);
}

void CSrceditDoc::Load(CArchive& ar) {
  // The file kept whole keeps the text of every line: each line end becomes
  // the zero that ends the line before it, and one more ends the last.
  std::vector<uint8_t> file = ar.ReadRest();
  const size_t size = file.size();
  // The extra zero ends the last line and stops the search in the loop below. It is added before
  // bytes is taken, since adding it may move the block.
  file.push_back(0);
  char* const bytes = reinterpret_cast<char*>(file.data());
  // Count the lines first, so that a file of too many is refused before
  // the array is made, and it is made once. Loops without branches on the
  // bytes, which the compiler runs many bytes at a time.
  size_t crs = 0, lfs = 0, crlfs = 0;
  for (size_t i = 0; i < size; ++i) {
    crs += bytes[i] == '\r';
    lfs += bytes[i] == '\n';
  }
  for (size_t i = 0; i + 1 < size; ++i) crlfs += (bytes[i] == '\r') & (bytes[i + 1] == '\n');
  // A CR LF pair is counted in both sums, so it is taken off once: "a\r\nb\rc\n" gives 1 + 2 + 2 -
  // 1 = 4 lines, the last one empty.
  const size_t lines = 1 + crs + lfs - crlfs;
  if (lines > static_cast<size_t>(kMostDocumentLines))
    throw CArchiveException(CArchiveException::genericException);
  std::vector<CSrceditLine> loaded;
  loaded.reserve(lines);
  const char* lineEnd = nullptr;
  size_t start = 0;
  for (size_t i = 0;; ++i) {
    // The zero after the last byte stops the search; any byte above CR is text.
    while (static_cast<unsigned char>(bytes[i]) > '\r') ++i;
    // Bytes up to CR that are no line end, such as tabs and zeros, are text; at i == size the last
    // line is closed instead.
    if (i < size && bytes[i] != '\r' && bytes[i] != '\n') continue;
    const bool crlf = i + 1 < size && bytes[i] == '\r' && bytes[i + 1] == '\n';
    // The first line end found stands for the whole file, so a file with mixed ends is saved with
    // that one throughout.
    if (lineEnd == nullptr && i < size) lineEnd = crlf ? "\r\n" : bytes[i] == '\r' ? "\r" : "\n";
    bytes[i] = '\0';
    CSrceditLine& line = loaded.emplace_back();
    line.text = CSrceditText(bytes + start, static_cast<int32_t>(i - start));
    line.savedLine = static_cast<int32_t>(loaded.size() - 1);
    if (i >= size) break;
    i += crlf ? 1 : 0;
    start = i + 1;
  }
  // The old lines go before the old file copy. Moving the vector hands over its block without
  // copying, so the new lines' pointers into it stay good.
  m_lines = std::move(loaded);
  m_file = std::move(file);
  m_lineEnd = lineEnd == nullptr ? "\r\n" : lineEnd;
}

void CSrceditDoc::Serialize(CArchive& ar) {
  if (ar.IsLoading()) {
    try {
      Load(ar);
    } catch (const std::bad_alloc&) {
      // More than memory holds: the standard failure to open.
      throw CArchiveException(CArchiveException::genericException);
    }
    ClearUndo();
    Rescan(0, GetLineCount() - 1);
    return;
  }
  for (size_t i = 0; i < m_lines.size(); ++i) {
    // The line end goes between lines, not after the last: "a\r\n" was loaded as "a" and an empty
    // line, and so comes out the same.
    if (i > 0) ar.Write(m_lineEnd.data(), m_lineEnd.size());
    // Written by length, so zero bytes inside a line reach the file.
    ar.Write(m_lines[i].text.c_str(), static_cast<size_t>(m_lines[i].text.size()));
  }
}
