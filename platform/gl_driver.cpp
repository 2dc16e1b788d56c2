/*
 * Loads two Mesa libraries once per process; RTLD_NODELETE keeps them mapped after any dlclose,
 * and a failed dlopen is ignored.
 */
#include "platform/gl_driver.h"

#include <dlfcn.h>

namespace platform {

void PinGLDriver() {
  static bool done = false;
  if (done) return;
  done = true;
  const char* drivers[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                           "/usr/lib/x86_64-linux-gnu/libGLX_mesa.so.0"};
  for (const char* d : drivers) dlopen(d, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

}  // namespace platform
