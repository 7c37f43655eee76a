/* Export forwarders and the dispatch table.
 *
 * Every export except keldiGetLibVersion is a single indirect jump through its
 * slot of keldiDispatchTable, so the implementation receives the caller's
 * registers and stack untouched and returns straight to the caller. Written in
 * assembly because a compiler may see through a constant table and jump to the
 * implementation directly; here the jump through the table is guaranteed on
 * both targets (System V on ELF, Windows x64 on PE: the jump does not care).
 *
 * The table holds 40 code addresses in ordinal order (ordinals 2 to 41); a
 * slot whose export is not built holds 0. It lives in read-only data (on ELF
 * in the RELRO segment, which the loader write-protects after relocation). */

#if defined(_WIN32)
#define RODATA_SECTION .section .rdata,"dr"
#define FUNC_TYPE(name) .def name; .scl 2; .type 32; .endef
#define FUNC_SIZE(name)
#define HIDE(name)
#else
#define RODATA_SECTION .section .data.rel.ro,"aw"
#define FUNC_TYPE(name) .type name,@function
#define FUNC_SIZE(name) .size name, .-name
#define HIDE(name) .hidden name
#endif

        .text
#define KELDI_EXPORT(ordinal, name, impl) \
        .globl name; FUNC_TYPE(name); .p2align 4; \
name:   jmp *(keldiDispatchTable + 8 * ((ordinal) - 2))(%rip); FUNC_SIZE(name)
#include "export_list.inc"
#undef KELDI_EXPORT

        RODATA_SECTION
        .p2align 4
        .globl keldiDispatchTable
        HIDE(keldiDispatchTable)
keldiDispatchTable:
#define KELDI_EXPORT(ordinal, name, impl) \
        .org keldiDispatchTable + 8 * ((ordinal) - 2); .quad impl;
#include "export_list.inc"
#undef KELDI_EXPORT
        .org keldiDispatchTable + 8 * 40
#if !defined(_WIN32)
        .size keldiDispatchTable, 8 * 40
        .section .note.GNU-stack,"",@progbits
#endif
