// KemraEdit's document: a script or HTML source held as lines, each with the
// colouring scanner's state at its end and its number at the last open or
// save (so compiler messages keep finding their lines while the user
// edits). It supplies the component's line store and chooses the colouring
// language from the file name. The file's bytes are kept as they are; lines
// end at CR LF, LF or CR and are saved with the file's own line end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/component/SourceDocMfc.h"

// A line's text without its line end, ending in a zero byte (it may hold
// zero bytes before that). A line read from a file stays in the document's
// copy of the file, so opening makes no allocation per line; the line's
// first write moves it to a block of its own.
class CSrceditText {
 public:
  CSrceditText() = default;
  // Text kept by the document's file copy (which holds the ending zero).
  CSrceditText(const char* kept, int32_t length) : m_text(kept), m_length(length) {}
  CSrceditText(CSrceditText&& other) noexcept;
  CSrceditText& operator=(CSrceditText&& other) noexcept;
  ~CSrceditText() { Free(); }

  const char* c_str() const { return m_text; }
  int32_t size() const { return m_length; }
  // The text made writable, at least minLength characters long (characters
  // added are zero bytes) with the ending zero after them.
  char* Buffer(int32_t minLength);
  // The length after a write through Buffer: at most the length it had, -1
  // for the length up to the first zero byte.
  void SetLength(int32_t length);

 private:
  void Free();
  const char* m_text = "";
  int32_t m_length = 0;
  int32_t m_capacity = 0;  // > 0: m_text is a block of its own of m_capacity + 1 bytes
};

// One line of the document.
struct CSrceditLine {
  CSrceditText text;
  uint16_t state = 0;
  // The line's zero-based number at the last open or save, -1 for a line
  // inserted since. 32 bits: a 16-bit number wrapped past 65,535 lines and
  // sent compiler messages to wrong lines. Never stored in a file.
  int32_t savedLine = -1;
};

// The document's colouring language.
constexpr int32_t kLanguageNone = 0;
constexpr int32_t kLanguageScript = 2;
constexpr int32_t kLanguageHtml = 3;

// The most lines a document holds: a file with more is too large to open.
constexpr int32_t kMostDocumentLines = 1 << 24;

class CSrceditDoc : public CSourceDocMfc {
  DECLARE_DYNCREATE(CSrceditDoc)
 public:
  CSrceditDoc();

  // The line store. A query of a line past the end (text, length, buffer,
  // state) first grows the document with empty lines up to it.
  CSourceLanguage* GetLanguage() override;
  int32_t GetLineCount() override;
  const char* GetLineText(int32_t line) override;
  int32_t GetLineLength(int32_t line) override;
  void DeleteLines(int32_t first, int32_t count) override;
  void InsertLine(int32_t index) override;
  char* GetLineBuffer(int32_t line, int32_t minLength) override;
  void ReleaseLineBuffer(int32_t line, int32_t newLength) override;
  uint16_t GetLineState(int32_t line) override;
  void SetLineState(int32_t line, uint16_t state) override;

  // The standard path, then the full path as the title and the language by
  // the extension (".tav" and ".ksc" script, ".htm" and ".html" HTML, in
  // any letter case; anything else none).
  void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE) override;
  // Stores a different language, recolours every line and redraws the views.
  void SetLanguage(int32_t language);
  int32_t GetLanguageId() const { return m_language; }
  // Every line's saved line number becomes its index.
  void StampLineNumbers();
  // The first line whose saved line number is savedLine, -1 when none.
  int32_t FindSavedLine(int32_t savedLine) const;
  int32_t GetSavedLine(int32_t line) const;
  // The line end the document is saved with.
  const std::string& GetLineEnd() const { return m_lineEnd; }
  // Entries the line array has room for.
  size_t GetLineCapacity() const { return m_lines.capacity(); }

  void DeleteContents() override;
  BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
  BOOL OnSaveDocument(LPCTSTR lpszPathName) override;
  void Serialize(CArchive& ar) override;

 private:
  // Room for count entries: the array grows by an eighth of its size, at
  // least 4 and at most 1024 entries.
  void Reserve(size_t count);
  // Lines up to index exist.
  void Grow(int32_t line);
  // The lines of the archive's bytes.
  void Load(CArchive& ar);

  std::vector<CSrceditLine> m_lines;
  // The file as read, each line end replaced by a zero byte: the text of
  // every line not written since.
  std::vector<uint8_t> m_file;
  int32_t m_language = kLanguageNone;
  std::string m_lineEnd = "\r\n";
};
