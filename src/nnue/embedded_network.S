// Bytes of the default network, included by the assembler when the build
// has the file (QUILLON_NETWORK_FILE names it); otherwise empty.
    .section .rodata
    .balign 64
    .globl quillon_embedded_network
    .globl quillon_embedded_network_end
    .type quillon_embedded_network, @object
quillon_embedded_network:
#ifdef QUILLON_NETWORK_FILE
    .incbin QUILLON_NETWORK_FILE
#endif
quillon_embedded_network_end:
    .size quillon_embedded_network, quillon_embedded_network_end - quillon_embedded_network
    .section .note.GNU-stack,"",@progbits
