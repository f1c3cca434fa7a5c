/*
 * Empty because Linux has no text mode altering input bytes.
 */
#include "platform/console_input.h"

void Platform::set_up_console_input() {}
