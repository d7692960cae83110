/*
 * Splits a line of text into classed tokens by plain character tests, remembering nothing between
 * calls but the state the caller passes in and keeps. ScanLine walks a whole line through
 * GetToken, which forwards to ScanToken unless a language overrides it, and returns the state the
 * next line starts in. ScanToken tries its cases in a fixed order (carried state, a leading '#',
 * blanks, comments, quotes, numbers, words), so an earlier case hides a later one. Words count as
 * reserved once AddWord has filed them.
 */
#include "editor/component/SourceLanguage.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsIdentStart(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(unsigned char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsSpace(unsigned char c) { return c == ' ' || c == '\t'; }

// An empty marker never matches, which is how a language without line or block comments switches
// those cases off. The first character is compared before memcmp as a cheap way out.
bool StartsAt(const char* line, int32_t length, int32_t pos, const std::string& marker) {
  const auto n = static_cast<int32_t>(marker.size());
  return n > 0 && pos + n <= length && line[pos] == marker[0] &&
         std::memcmp(line + pos, marker.data(), marker.size()) == 0;
}

// Whether the line's last character is a backslash (continuation).
bool EndsInBackslash(const char* line, int32_t length) { return length > 0 && line[length - 1] == '\\'; }

}  // namespace

CSourceLanguage::CSourceLanguage(uint32_t features, char stringDelimiter, std::string lineComment,
                                 std::string blockOpen, std::string blockClose)
    : m_features(features),
      m_stringDelimiter(stringDelimiter),
      m_lineComment(std::move(lineComment)),
      m_blockOpen(std::move(blockOpen)),
      m_blockClose(std::move(blockClose)) {}

void CSourceLanguage::AddWord(std::string_view word) {
  if (word.empty()) return;
  // The outer vector is indexed by length, so it needs one slot more than the longest word: adding
  // "while" to an empty set makes six slots, 0 to 5.
  if (m_words.size() <= word.size()) m_words.resize(word.size() + 1);
  auto& bucket = m_words[word.size()];
  if (std::find(bucket.begin(), bucket.end(), word) == bucket.end()) bucket.emplace_back(word);
}

// Looks only in the bucket of the word's own length. An empty word finds bucket 0, which AddWord
// leaves empty, so word[0] is not read for it.
bool CSourceLanguage::IsWord(std::string_view word) const {
  if (word.size() >= m_words.size()) return false;
  for (const std::string& candidate : m_words[word.size()])
    if (candidate[0] == word[0] && std::memcmp(candidate.data(), word.data(), word.size()) == 0) return true;
  return false;
}

int32_t CSourceLanguage::GetToken(const char* line, int32_t length, int32_t pos, uint16_t& state,
                                  int32_t& end) {
  return ScanToken(line, length, pos, state, end);
}

int32_t CSourceLanguage::ScanToken(const char* line, int32_t length, int32_t pos, uint16_t& state,
                                   int32_t& end) const {
  end = pos;
  if (pos >= length) {
    // A continued preprocessor line hands its state on only through a final backslash.
    if ((state & kStatePreprocessor) && !((m_features & kScanContinuation) && EndsInBackslash(line, length)))
      state &= static_cast<uint16_t>(~kStatePreprocessor);
    return kTokenEnd;
  }
  const auto at = [&](int32_t i) { return static_cast<unsigned char>(line[i]); };

  // Inside a block comment: up to and including its close.
  if (state & kStateBlockComment) {
    // Without a close on this line the loop stops at length and the state bit stays set, so the
    // next line starts inside the comment.
    int32_t i = pos;
    while (i < length && !StartsAt(line, length, i, m_blockClose)) ++i;
    if (i < length) {
      i += static_cast<int32_t>(m_blockClose.size());
      state &= static_cast<uint16_t>(~kStateBlockComment);
    }
    end = i;
    return kTokenComment;
  }
  // A preprocessor line: the rest of the line (a continued one from its start).
  if (state & kStatePreprocessor) {
    end = length;
    if (!((m_features & kScanContinuation) && EndsInBackslash(line, length)))
      state &= static_cast<uint16_t>(~kStatePreprocessor);
    return kTokenPreprocessor;
  }
  if ((m_features & kScanPreprocessor) && at(pos) == '#') {
    // A '#' counts only as the line's first nonblank character: in "  #if" the scan stops at 2,
    // where the token starts, while in "a # b" it stops at 0.
    int32_t first = 0;
    while (first < length && IsSpace(at(first))) ++first;
    if (pos == first) {
      end = length;
      if ((m_features & kScanContinuation) && EndsInBackslash(line, length)) state |= kStatePreprocessor;
      return kTokenPreprocessor;
    }
  }
  const unsigned char c = at(pos);
  if (IsSpace(c)) {
    int32_t i = pos;
    while (i < length && IsSpace(at(i))) ++i;
    end = i;
    return kTokenSpace;
  }
  if (StartsAt(line, length, pos, m_lineComment)) {
    end = length;
    return kTokenComment;
  }
  if (!m_blockClose.empty() && StartsAt(line, length, pos, m_blockOpen)) {
    state |= kStateBlockComment;
    uint16_t inner = state;
    int32_t innerEnd = 0;
    ScanToken(line, length, pos + static_cast<int32_t>(m_blockOpen.size()), inner, innerEnd);
    state = inner;
    end = std::max(innerEnd, pos + static_cast<int32_t>(m_blockOpen.size()));
    return kTokenComment;
  }
  const bool escapes = (m_features & kScanEscapes) != 0;
  // An unclosed literal ends with the line and sets no state, so the next line starts outside it.
  // With escapes on, a backslash takes the next character along, so the quote in "a\"b" does not
  // close the string.
  const auto quoted = [&](char delimiter) {
    int32_t i = pos + 1;
    while (i < length && line[i] != delimiter) {
      if (escapes && line[i] == '\\' && i + 1 < length) ++i;
      ++i;
    }
    end = i < length ? i + 1 : length;
  };
  if (m_stringDelimiter != 0 && static_cast<char>(c) == m_stringDelimiter) {
    quoted(m_stringDelimiter);
    return kTokenString;
  }
  if ((m_features & kScanCharacters) && c == '\'') {
    quoted('\'');
    return kTokenCharacter;
  }
  const bool numbers = (m_features & kScanNumbers) != 0;
  if (IsDigit(c) || (numbers && c == '.' && pos + 1 < length && IsDigit(at(pos + 1)))) {
    int32_t i = pos;
    bool isFloat = false;
    if (numbers && c == '0' && i + 1 < length && (at(i + 1) == 'x' || at(i + 1) == 'X')) {
      i += 2;
      while (i < length && IsHexDigit(at(i))) ++i;
    } else {
      while (i < length && IsDigit(at(i))) ++i;
      if (numbers && i < length && at(i) == '.') {
        isFloat = true;
        ++i;
        while (i < length && IsDigit(at(i))) ++i;
      }
      if (numbers && i < length && (at(i) == 'e' || at(i) == 'E')) {
        // The exponent is taken only when a digit follows: "1e+5" is one float, while "1e" gives
        // the integer 1 and then the identifier e.
        int32_t j = i + 1;
        if (j < length && (at(j) == '+' || at(j) == '-')) ++j;
        if (j < length && IsDigit(at(j))) {
          isFloat = true;
          i = j;
          while (i < length && IsDigit(at(i))) ++i;
        }
      }
    }
    if (numbers) {
      // strchr also finds the terminating zero of its list, so the test against 0 keeps a zero
      // byte in the line from passing as a suffix.
      while (i < length && std::strchr("uUlLfF", at(i)) != nullptr && at(i) != 0) {
        if (at(i) == 'f' || at(i) == 'F') isFloat = true;
        ++i;
      }
    }
    end = i;
    return isFloat ? kTokenFloat : kTokenInteger;
  }
  if (IsIdentStart(c)) {
    int32_t i = pos;
    while (i < length && IsIdentChar(at(i))) ++i;
    end = i;
    return IsWord(std::string_view(line + pos, static_cast<size_t>(i - pos))) ? kTokenReserved
                                                                              : kTokenIdentifier;
  }
  // Taking one character guarantees progress; bytes above 127 come out this way too, one at a
  // time.
  end = pos + 1;
  return kTokenOther;
}

uint16_t CSourceLanguage::ScanLine(const char* line, int32_t length, uint16_t state) {
  int32_t pos = 0;
  // The call at the line's end matters even for an empty line, since it drops a preprocessor state
  // that no backslash continues. The end <= pos test stops an override that does not advance from
  // looping forever.
  for (;;) {
    int32_t end = pos;
    if (GetToken(line, length, pos, state, end) == kTokenEnd || end <= pos) break;
    pos = end;
  }
  return state;
}
