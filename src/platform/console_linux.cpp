/*
 * Satisfies the shared interface; Linux streams need no preparation here.
 */
#include "platform/console.h"

void Platform::set_up_console() {}
