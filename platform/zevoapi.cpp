// The platform audio library's shut-down: nothing to do on a PC (see the header).
#include "platform/zevoapi.h"

void ZEVOAPI_Exit() {}
