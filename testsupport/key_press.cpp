/*
 * Delivers a synthetic key press to each viewable top-level window of a display over a connection
 * of its own, and reports whether at least one send was accepted.
 */
#include "testsupport/key_press.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testsupport {

bool PressKey(const std::string& display, char key) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  const char name[2] = {key, '\0'};
  // For letters and digits the keysym name is the character itself; a code of 0 means the keyboard
  // has no such key, and nothing is sent.
  const KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(name));
  Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
  unsigned int count = 0;
  int sent = 0;
  if (code != 0 && XQueryTree(dpy, root, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable || a.c_class != InputOutput)
        continue;
      XEvent e = {};
      e.xkey.type = KeyPress;
      e.xkey.display = dpy;
      e.xkey.window = children[i];
      e.xkey.root = root;
      e.xkey.subwindow = None;
      e.xkey.time = CurrentTime;
      e.xkey.same_screen = True;
      e.xkey.keycode = code;
      if (XSendEvent(dpy, children[i], False, KeyPressMask, &e)) ++sent;
    }
    if (children) XFree(children);
  }
  // Waits until the server has handled the sent events before disconnecting.
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return sent > 0;
}

}  // namespace testsupport
