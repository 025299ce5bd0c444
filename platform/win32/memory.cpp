/*
 * On Win32, preparing memory for a large fill does nothing.
 */
#include "platform/memory.h"

// The block and its size are ignored; it returns at once.
void PrepareLargeFill(void*, std::size_t) {}
