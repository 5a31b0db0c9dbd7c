// What holding the capture's buffers saves: a screen-sized shared-memory segment and a server
// pixmap, made fresh and then used again, on the display's whole screen.
//
//   held_buffers [rounds]      (for example under tests/support/with-xorg-dummy.sh)
//
// A fresh segment's first read and a fresh pixmap's first fill pay for every page of the
// buffer on both sides of the connection; a held one pays only for the copy.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {
using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}
}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 4;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy || !XShmQueryExtension(dpy)) {
    std::fprintf(stderr, "held_buffers: needs a display with MIT-SHM\n");
    return 1;
  }
  const int scr = DefaultScreen(dpy);
  const Window root = RootWindow(dpy, scr);
  const int w = DisplayWidth(dpy, scr), h = DisplayHeight(dpy, scr);
  for (int round = 0; round < rounds; ++round) {
    auto t0 = Clock::now();
    XShmSegmentInfo info{};
    XImage* img = XShmCreateImage(dpy, DefaultVisual(dpy, scr), 24, ZPixmap, nullptr, &info, w, h);
    info.shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * img->height, IPC_CREAT | 0600);
    info.shmaddr = img->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
    info.readOnly = False;
    XShmAttach(dpy, &info);
    XSync(dpy, False);
    const double made = ms_since(t0);
    auto t1 = Clock::now();
    XShmGetImage(dpy, root, img, 0, 0, AllPlanes);
    const double first_read = ms_since(t1);
    auto t2 = Clock::now();
    XShmGetImage(dpy, root, img, 0, 0, AllPlanes);
    const double held_read = ms_since(t2);

    auto t3 = Clock::now();
    Pixmap pixmap = XCreatePixmap(dpy, root, unsigned(w), unsigned(h), 24);
    GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
    XShmPutImage(dpy, pixmap, gc, img, 0, 0, 0, 0, unsigned(w), unsigned(h), False);
    XSync(dpy, False);
    const double fresh_fill = ms_since(t3);
    auto t4 = Clock::now();
    XShmPutImage(dpy, pixmap, gc, img, 0, 0, 0, 0, unsigned(w), unsigned(h), False);
    XSync(dpy, False);
    const double held_fill = ms_since(t4);
    std::printf(
        "%dx%d round %d: segment made %.1f ms, its first read %.1f ms, held read %.1f ms; "
        "pixmap made and filled %.1f ms, held pixmap filled %.1f ms\n",
        w, h, round, made, first_read, held_read, fresh_fill, held_fill);

    XFreeGC(dpy, gc);
    XFreePixmap(dpy, pixmap);
    XShmDetach(dpy, &info);
    XSync(dpy, False);
    shmdt(info.shmaddr);
    shmctl(info.shmid, IPC_RMID, nullptr);
    img->data = nullptr;
    XDestroyImage(img);
  }
  XCloseDisplay(dpy);
  return 0;
}
