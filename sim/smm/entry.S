// The SMI handler's first steps. This code is copied to 0x38000, where the processor arrives in real mode
// with SMBASE (0x30000) as its code segment. It goes straight to long mode on the firmware's page tables.
#define SMBASE 0x30000
#define OFFSET(label) (0x8000 + label - SmiEntry)

        .section .rdata
        .globl SmiEntry, SmiSetup, SmiEntryEnd
        .balign 16
        .code16
SmiEntry:
        lgdtl %cs:OFFSET(gdt_pointer)
        movl %cs:OFFSET(cr3_value), %eax
        movl %eax, %cr3
        movl %cs:OFFSET(cr4_value), %eax
        movl %eax, %cr4
        movl $0xC0000080, %ecx          // EFER
        movl %cs:OFFSET(efer_value), %eax
        xorl %edx, %edx
        wrmsr
        movl %cs:OFFSET(cr0_value), %eax
        movl %eax, %cr0
        ljmpl $8, $(SMBASE + OFFSET(long_mode))

        .code64
long_mode:
        movl $16, %eax
        movl %eax, %ds
        movl %eax, %es
        movl %eax, %ss
        // The processor saves no SSE state for a handler, and compiled code uses it.
        movq stack_top(%rip), %rsp
        subq $512, %rsp
        fxsave64 (%rsp)
        subq $32, %rsp
        callq *handler(%rip)
        fxrstor64 32(%rsp)
        rsm

        .balign 8
gdt:    .quad 0, 0x00AF9A000000FFFF, 0x00CF92000000FFFF
gdt_pointer:
        .word 23
        .long SMBASE + OFFSET(gdt)

        // SmiSetupRecord in ulvis.cpp.
        .balign 8
SmiSetup:
cr0_value:      .quad 0
cr3_value:      .quad 0
cr4_value:      .quad 0
efer_value:     .quad 0
stack_top:      .quad 0
handler:        .quad 0
SmiEntryEnd:
