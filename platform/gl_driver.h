// Keeps the system's OpenGL driver loaded for the whole process. The GL library unloads its driver
// at exit, after which the leak checker of sanitizer builds can no longer name the driver's own
// lifetime caches (and so cannot tell them from our leaks). Call before the first GL context.
#pragma once

namespace platform {
void PinGLDriver();
}
