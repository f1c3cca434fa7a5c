// Assembler directives that differ between the object formats of the systems
// (ELF on Linux, PE/COFF on Windows, WebAssembly's own), for assembler
// sources that embed data.
#pragma once

// Assembler text, not C++: clang-format would split its words.
// clang-format off
#if defined(__ELF__)
// Read-only data; the symbol marked as a data object of known size; and the
// note that keeps the stack non-executable.
#define QUILLON_READ_ONLY_SECTION .section .rodata
#define QUILLON_DATA_SYMBOL(name) .type name, @object
#define QUILLON_DATA_SIZE(name, end) .size name, end - name
#define QUILLON_END_OF_FILE .section .note.GNU-stack, "", @progbits
#elif defined(__wasm__)
// Every data symbol needs a type and a size, also one that only marks an end.
#define QUILLON_READ_ONLY_SECTION .section .rodata, "", @
#define QUILLON_DATA_SYMBOL(name) .type name, @object
#define QUILLON_DATA_SIZE(name, end) .size name, end - name
#define QUILLON_END_OF_FILE
#else
#define QUILLON_READ_ONLY_SECTION .section .rdata, "dr"
#define QUILLON_DATA_SYMBOL(name)
#define QUILLON_DATA_SIZE(name, end)
#define QUILLON_END_OF_FILE
#endif
// clang-format on
