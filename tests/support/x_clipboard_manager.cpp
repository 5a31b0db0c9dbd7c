// A clipboard manager as the freedesktop protocol has it, for the text of the clipboard only:
// owns CLIPBOARD_MANAGER; when a program asks it to SAVE_TARGETS (GTK does so on
// gtk_clipboard_store), it copies the clipboard's text, takes the clipboard over and answers.
// Prints "ready" once it owns CLIPBOARD_MANAGER and "saved <n> bytes" after each hand-over.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <string>

namespace {

struct Atoms {
  Atom manager, save_targets, clipboard, targets, utf8, property;
};

void answer(Display* d, const XSelectionRequestEvent& r, Atom property) {
  XEvent e{};
  e.xselection.type = SelectionNotify;
  e.xselection.requestor = r.requestor;
  e.xselection.selection = r.selection;
  e.xselection.target = r.target;
  e.xselection.property = property;
  e.xselection.time = r.time;
  XSendEvent(d, r.requestor, False, NoEventMask, &e);
}

// Serves the saved text to programs that paste.
void serve_clipboard(Display* d, const Atoms& a, const XSelectionRequestEvent& r,
                     const std::string& text) {
  const Atom property = r.property != None ? r.property : r.target;
  if (r.target == a.targets) {
    const Atom offered[] = {a.targets, a.utf8, XA_STRING};
    XChangeProperty(d, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered), 3);
  } else if (r.target == a.utf8 || r.target == XA_STRING) {
    XChangeProperty(d, r.requestor, property, r.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
  } else {
    return answer(d, r, None);
  }
  answer(d, r, property);
}

std::string read_text(Display* d, Window w, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(d, w, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && format == 8) {
    text.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return text;
}

}  // namespace

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "x-clipboard-manager: cannot open the display\n");
    return 1;
  }
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atoms a{XInternAtom(d, "CLIPBOARD_MANAGER", False), XInternAtom(d, "SAVE_TARGETS", False),
                XInternAtom(d, "CLIPBOARD", False),         XInternAtom(d, "TARGETS", False),
                XInternAtom(d, "UTF8_STRING", False),       XInternAtom(d, "ZEVRIK_SAVED", False)};
  XSetSelectionOwner(d, a.manager, w, CurrentTime);
  if (XGetSelectionOwner(d, a.manager) != w) {
    std::fprintf(stderr, "x-clipboard-manager: another manager runs\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  std::string saved;
  XSelectionRequestEvent pending{};  // the SAVE_TARGETS request being served
  bool saving = false;
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == SelectionRequest) {
      const auto& r = e.xselectionrequest;
      if (r.selection == a.clipboard) {
        serve_clipboard(d, a, r, saved);
      } else if (r.selection == a.manager && r.target == a.save_targets && !saving) {
        pending = r;
        saving = true;
        XConvertSelection(d, a.clipboard, a.utf8, a.property, w, CurrentTime);
      } else {
        answer(d, r, None);
      }
    } else if (e.type == SelectionNotify && saving) {
      if (e.xselection.property != None) saved = read_text(d, w, a.property);
      XSetSelectionOwner(d, a.clipboard, w, CurrentTime);
      // The requestor's property (or None, when it named no targets) tells it the save is done.
      answer(d, pending, pending.property != None ? pending.property : a.save_targets);
      saving = false;
      std::printf("saved %zu bytes\n", saved.size());
      std::fflush(stdout);
    }
  }
}
