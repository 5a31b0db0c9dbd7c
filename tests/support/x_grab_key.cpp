// x-grab-key <keysym name> [seconds]: grabs the key on the root window (all modifier variants
// the program would use) and holds it until killed or the time is up.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: x-grab-key <keysym> [seconds]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const KeySym sym = XStringToKeysym(argv[1]);
  const KeyCode code = XKeysymToKeycode(display, sym);
  if (code == 0) return 1;
  const Window root = DefaultRootWindow(display);
  for (unsigned mods :
       {0U, unsigned{LockMask}, unsigned{Mod2Mask}, unsigned{LockMask | Mod2Mask}}) {
    XGrabKey(display, code, mods, root, False, GrabModeAsync, GrabModeAsync);
  }
  XSync(display, False);
  std::printf("grabbed\n");
  std::fflush(stdout);
  sleep(argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 600U);
  XCloseDisplay(display);
  return 0;
}
