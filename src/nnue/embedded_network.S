// Bytes of the default network, included by the assembler when the build
// has the file (QUILLON_NETWORK_FILE names it); otherwise empty. They start
// QUILLON_NETWORK_PADDING bytes past a 64-byte boundary, so that the
// transformer parameters inside are aligned for use in place.
#include "platform/assembler_sections.h"

    QUILLON_READ_ONLY_SECTION
    .balign 64
#ifdef QUILLON_NETWORK_PADDING
    .skip QUILLON_NETWORK_PADDING
#endif
    .globl quillon_embedded_network
    .globl quillon_embedded_network_end
    QUILLON_DATA_SYMBOL(quillon_embedded_network)
quillon_embedded_network:
#ifdef QUILLON_NETWORK_FILE
    .incbin QUILLON_NETWORK_FILE
#endif
    // The end marker is a data symbol of its own, of size zero.
    QUILLON_DATA_SYMBOL(quillon_embedded_network_end)
quillon_embedded_network_end:
    QUILLON_DATA_SIZE(quillon_embedded_network, quillon_embedded_network_end)
    QUILLON_DATA_SIZE(quillon_embedded_network_end, quillon_embedded_network_end)
    QUILLON_END_OF_FILE
