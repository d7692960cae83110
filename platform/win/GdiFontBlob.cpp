// The font table that the build's font tool wrote, carried as a
// blob in the program's read-only data (its path comes from the build).
#include <cstdint>

__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    ".globl kemra_gdi_font_table\n"
    ".hidden kemra_gdi_font_table\n"
    "kemra_gdi_font_table:\n"
    ".incbin \"" KEMRA_FONT_TABLE
    "\"\n"
    ".globl kemra_gdi_font_table_end\n"
    ".hidden kemra_gdi_font_table_end\n"
    "kemra_gdi_font_table_end:\n"
    ".previous\n");
