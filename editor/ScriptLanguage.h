// KemraEdit's colouring of script sources: the component's scanner with all
// five features, C-style strings and comments and the language's reserved
// words, and a token rule that also finds the engine's type names through
// the toolset's script type model. One object serves every script document.
#pragma once

#include <cstdint>

#include "editor/component/SourceLanguage.h"

struct BuilderHost;

// The editor's own token classes, beside the component's 0 to 10.
constexpr int32_t kTokenEngineType = 32;  // an engine type name ("Kemra Builtin")
constexpr int32_t kTokenHtmlTag = 33;
constexpr int32_t kTokenHtmlText = 34;

// The script language's reserved words, compared with letter case.
constexpr int32_t kScriptReservedWordCount = 46;
extern const char* const kScriptReservedWords[kScriptReservedWordCount];

// An identifier is looked up in the type model by this many characters at most.
constexpr int32_t kTypeLookupChars = 63;

class CScriptLanguage : public CSourceLanguage {
 public:
  CScriptLanguage();

  // Adds the reserved words to the scanner's word set (once at start-up;
  // adding them again changes nothing).
  void FillReservedWords();
  // The toolset whose type model names the engine's types; null leaves
  // them identifiers.
  void SetToolset(BuilderHost* toolset) { m_toolset = toolset; }
  BuilderHost* GetToolset() const { return m_toolset; }

  // The scanner's token; an identifier that is no reserved word becomes an
  // engine type name when the toolset's type model names a type by it.
  int32_t GetToken(const char* line, int32_t length, int32_t pos, uint16_t& state, int32_t& end) override;
  // The end state: the type names change classes only, so the component's
  // scanner alone finds it.
  uint16_t ScanLine(const char* line, int32_t length, uint16_t state) override;

 private:
  int32_t ClassifyIdentifier(const char* text, int32_t length);

  BuilderHost* m_toolset = nullptr;
};

// The one script language object.
CScriptLanguage& ScriptLanguage();
