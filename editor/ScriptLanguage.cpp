/*
 * Colours script source by running the component's scanner and then refining its identifiers:
 * GetToken passes each one to ClassifyIdentifier, which asks the toolset's type model whether it
 * names an engine type. The model is built when an identifier first needs it, so type names stay
 * plain until SetToolset has supplied a toolset. ScanLine carries the scanner's state along a line
 * without touching the model. ScriptLanguage hands out one shared object, made on first use.
 */
#include "editor/ScriptLanguage.h"

#include <algorithm>
#include <cstring>

#include "authoring/host/BuilderHost.h"
#include "core/kernel/exSys.h"
#include "script/TypeModel.h"

// clang-format off
const char* const kScriptReservedWords[kScriptReservedWordCount] = {
    "attr",       "boolean",   "break",     "case",       "class",      "const",     "continue",
    "default",    "do",        "else",      "enum",       "final",      "float",     "for",
    "friend",     "if",        "import",    "include",    "inline",     "instanceof", "int16",
    "int32",      "int8",      "interface", "nonvirtual", "null",       "private",   "protected",
    "public",     "return",    "sizeof",    "sourcefile", "static",     "string",    "struct",
    "super",      "switch",    "this",      "typedef",    "uint16",     "uint32",    "uint8",
    "uuid",       "virtual",   "void",      "while",
};
// clang-format on

CScriptLanguage::CScriptLanguage() : CSourceLanguage(kScanAll, '"', "//", "/*", "*/") {}

void CScriptLanguage::FillReservedWords() {
  for (const char* word : kScriptReservedWords) AddWord(word);
}

int32_t CScriptLanguage::GetToken(const char* line, int32_t length, int32_t pos, uint16_t& state,
                                  int32_t& end) {
  const int32_t tokenClass = ScanToken(line, length, pos, state, end);
  if (tokenClass != kTokenIdentifier) return tokenClass;
  return ClassifyIdentifier(line + pos, end - pos);
}

uint16_t CScriptLanguage::ScanLine(const char* line, int32_t length, uint16_t state) {
  for (int32_t pos = 0;;) {
    int32_t end = pos;
    // An end that does not move past pos also stops the loop, so a token of no length cannot hold
    // it for ever.
    if (ScanToken(line, length, pos, state, end) == kTokenEnd || end <= pos) return state;
    pos = end;
  }
}

int32_t CScriptLanguage::ClassifyIdentifier(const char* text, int32_t length) {
  BuilderHost* host = m_toolset;
  if (host == nullptr) return kTokenIdentifier;
  if (host->typeModel == nullptr) {
    // Building the model reloads the classes; a failure only leaves the
    // type names uncoloured.
    exTRY {
      host->Ops()->ReloadClasses(host);
      exPopTry(FALSE);
    }
    exCATCH {
      exPopTry(FALSE);
    }
    exEND
  }
  TypeModel* model = host->typeModel;
  if (model == nullptr) return kTokenIdentifier;
  char name[kTypeLookupChars + 1];
  // A name is cut to 63 characters, which leaves the array's 64th byte for the zero: one of 70
  // characters is looked up by its first 63.
  const int32_t n = std::min(length, kTypeLookupChars);
  std::memcpy(name, text, static_cast<size_t>(n));
  name[n] = '\0';
  UINT32 value = 0;
  return model->ClassifyIdentifier(name, &value) == scTokTypeName ? kTokenEngineType : kTokenIdentifier;
}

CScriptLanguage& ScriptLanguage() {
  static CScriptLanguage language;
  return language;
}
