// Bytes of the default network, included by the assembler when the build
// has the file (QUILLON_NETWORK_FILE names it); otherwise empty. The section
// directives depend on the object format (ELF or PE/COFF), not on the code.
#if defined(__ELF__)
    .section .rodata
#else
    .section .rdata,"dr"
#endif
    .balign 64
    .globl quillon_embedded_network
    .globl quillon_embedded_network_end
#if defined(__ELF__)
    .type quillon_embedded_network, @object
#endif
quillon_embedded_network:
#ifdef QUILLON_NETWORK_FILE
    .incbin QUILLON_NETWORK_FILE
#endif
quillon_embedded_network_end:
#if defined(__ELF__)
    .size quillon_embedded_network, quillon_embedded_network_end - quillon_embedded_network
    .section .note.GNU-stack,"",@progbits
#endif
