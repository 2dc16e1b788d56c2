/*
 * Gives the C heap's free pages back to the system through malloc_trim.
 */
#include "platform/system_heap.h"

#include <malloc.h>

namespace platform {

void ReleaseFreeHeapPages() { malloc_trim(0); }

}  // namespace platform
