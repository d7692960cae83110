// The source-editor component's colouring scanner. A language object holds
// the scanner's settings (features, string delimiter, comment markers and a
// word set filed by word length) and answers, for a line of text and the
// scanner state the line above ended in, one token at a time: its class
// and its end. The state is 16 bits per line; the document stores it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Token classes the scanner answers; they index the colour table.
enum SourceTokenClass : int32_t {
  kTokenEnd = 0,           // end of line
  kTokenSpace = 1,         // white space
  kTokenOther = 2,         // other characters
  kTokenInteger = 3,       // integer number
  kTokenFloat = 4,         // floating-point number
  kTokenIdentifier = 5,    // identifier
  kTokenString = 6,        // string
  kTokenComment = 7,       // comment
  kTokenPreprocessor = 8,  // preprocessor block
  kTokenCharacter = 9,     // character literal
  kTokenReserved = 10,     // a word of the word set
  kTokenComponentClasses = 11,
};

// Scanner features.
constexpr uint32_t kScanContinuation = 0x01;  // a "#" line ending in a backslash goes on
constexpr uint32_t kScanPreprocessor = 0x02;  // lines starting with "#" are preprocessor blocks
constexpr uint32_t kScanNumbers = 0x04;       // number suffixes, exponents and hexadecimal digits
constexpr uint32_t kScanCharacters = 0x08;    // character literals in single quotes
constexpr uint32_t kScanEscapes = 0x10;       // backslash escapes inside strings (and characters)
constexpr uint32_t kScanAll = 0x1F;

// Scanner state bits carried from one line to the next.
constexpr uint16_t kStateBlockComment = 0x0001;  // inside a block comment
constexpr uint16_t kStatePreprocessor = 0x0002;  // a preprocessor line continued by a backslash

class CSourceLanguage {
 public:
  CSourceLanguage() = default;
  CSourceLanguage(uint32_t features, char stringDelimiter, std::string lineComment, std::string blockOpen,
                  std::string blockClose);
  virtual ~CSourceLanguage() = default;

  uint32_t m_features = 0;
  char m_stringDelimiter = '"';
  std::string m_lineComment;  // empty: none
  std::string m_blockOpen;    // empty: no block comments
  std::string m_blockClose;

  // The word set, filed by length; compared with letter case.
  void AddWord(std::string_view word);
  bool IsWord(std::string_view word) const;

  // The token starting at pos of the line (length characters, which may hold
  // zero bytes); state is the scanner state, read and updated. Answers the
  // token's class and sets end past its last character; at the line's end
  // answers kTokenEnd with end == pos. A language with its own token rule
  // overrides this and calls ScanToken for the component's scanner.
  virtual int32_t GetToken(const char* line, int32_t length, int32_t pos, uint16_t& state, int32_t& end);
  // The component's scanner.
  int32_t ScanToken(const char* line, int32_t length, int32_t pos, uint16_t& state, int32_t& end) const;

  // The state at the end of the line, given the state at its start. A
  // language whose token rule changes only classes may scan with the
  // component's scanner alone.
  virtual uint16_t ScanLine(const char* line, int32_t length, uint16_t state);

 private:
  std::vector<std::vector<std::string>> m_words;  // [length] → words
};
