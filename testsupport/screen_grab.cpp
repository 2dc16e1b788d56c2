// Pictures of the display's root window.
#include "testsupport/screen_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testsupport {

std::vector<uint8_t> GrabScreen(int w, int h) {
  std::vector<uint8_t> rgb;
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return rgb;
  // The area must lie within the root window: otherwise X reports BadMatch, and its default error
  // handler ends the process instead of returning null.
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, w, h, AllPlanes, ZPixmap);
  if (img != nullptr) {
    rgb.reserve(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const unsigned long p = XGetPixel(img, x, y);
        // The fixed shifts match masks of 0xFF0000, 0xFF00 and 0xFF: pixel 0x336699 gives 0x33,
        // 0x66, 0x99.
        rgb.push_back(static_cast<uint8_t>((p & img->red_mask) >> 16));
        rgb.push_back(static_cast<uint8_t>((p & img->green_mask) >> 8));
        rgb.push_back(static_cast<uint8_t>(p & img->blue_mask));
      }
    }
    XDestroyImage(img);
  }
  XCloseDisplay(dpy);
  return rgb;
}

}  // namespace testsupport
