// Symbols of a loaded ELF file: its section headers, the symbol table and
// its string table read from the file, each name demangled.
#include "platform/ModuleSymbols.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace platform {
namespace {

// The name a symbol is looked up by: demangled, up to its argument list.
// The compiler's split-off parts of a function ("[clone .cold]") are not
// the function: they answer no name.
std::string PlainName(const char* symbol) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : symbol;
  std::free(demangled);
  if (name.find("[clone") != std::string::npos || name.find(".cold") != std::string::npos)
    return std::string();
  const size_t paren = name.find('(');
  return paren == std::string::npos ? name : name.substr(0, paren);
}

bool ReadAt(std::ifstream& in, uint64_t offset, void* out, size_t size) {
  in.seekg(static_cast<std::streamoff>(offset));
  return static_cast<bool>(in.read(static_cast<char*>(out), static_cast<std::streamsize>(size)));
}

}  // namespace

const void* ModuleSymbolAddress(const void* anchor, const char* name) {
  Dl_info info;
  if (!anchor || !name || dladdr(anchor, &info) == 0 || !info.dli_fname || !info.dli_fbase) return nullptr;
  std::ifstream in(info.dli_fname, std::ios::binary);
  Elf64_Ehdr header;
  if (!in || !ReadAt(in, 0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr))
    return nullptr;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (sections.empty() || !ReadAt(in, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr)))
    return nullptr;
  for (const Elf64_Shdr& table : sections) {
    if (table.sh_type != SHT_SYMTAB || table.sh_entsize != sizeof(Elf64_Sym) ||
        table.sh_link >= sections.size())
      continue;
    const Elf64_Shdr& strings = sections[table.sh_link];
    std::vector<char> text(strings.sh_size + 1, 0);
    std::vector<Elf64_Sym> symbols(table.sh_size / sizeof(Elf64_Sym));
    if (!ReadAt(in, strings.sh_offset, text.data(), strings.sh_size) ||
        !ReadAt(in, table.sh_offset, symbols.data(), symbols.size() * sizeof(Elf64_Sym)))
      return nullptr;
    for (const Elf64_Sym& s : symbols) {
      const unsigned type = ELF64_ST_TYPE(s.st_info);
      if ((type != STT_FUNC && type != STT_OBJECT) || s.st_shndx == SHN_UNDEF || s.st_name >= strings.sh_size)
        continue;
      const char* symbol = text.data() + s.st_name;
      if (std::strstr(symbol, name) && PlainName(symbol) == name)
        return static_cast<const char*>(info.dli_fbase) + s.st_value;
    }
  }
  return nullptr;
}

}  // namespace platform
