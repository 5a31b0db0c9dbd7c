#include "shell/linux/x11/x11_screen_capture.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>
// Xlibint.h (needed for XESetError) defines min and max as macros.
#undef min
#undef max

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "shell/linux/x11/edid.hpp"
#include "shell/linux/x11/pixel_format.hpp"
#include "shell/linux/x11/xsettings.hpp"

namespace shell::linux_backend {
namespace {

// X errors on our own connection are kept here instead of reaching the process-wide error
// handler, which GDK owns on the main thread (and whose default ends the process).
struct ErrorTrap {
  int code = 0;
  int request = 0;
};
thread_local ErrorTrap* t_trap = nullptr;

int on_x_error(Display* /*dpy*/, xError* err, XExtCodes* /*codes*/, int* ret_code) {
  if (t_trap != nullptr && t_trap->code == 0) {
    t_trap->code = err->errorCode;
    t_trap->request = err->majorCode;
  }
  *ret_code = 0;
  return 1;  // handled: never passed on
}

// Points the error hook at one connection's trap for the time of a call on this thread.
class TrapScope {
 public:
  explicit TrapScope(ErrorTrap* trap) : outer_(t_trap) { t_trap = trap; }
  ~TrapScope() { t_trap = outer_; }
  TrapScope(const TrapScope&) = delete;
  TrapScope& operator=(const TrapScope&) = delete;

 private:
  ErrorTrap* outer_;
};

struct Connection {
  Display* dpy = nullptr;
  ErrorTrap trap;

  explicit Connection(const std::string& name)
      : dpy(XOpenDisplay(name.empty() ? nullptr : name.c_str())) {
    if (dpy == nullptr) return;
    XExtCodes* codes = XAddExtension(dpy);
    if (codes != nullptr) XESetError(dpy, codes->extension, on_x_error);
  }
  ~Connection() {
    if (dpy == nullptr) return;
    TrapScope scope(&trap);
    XCloseDisplay(dpy);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The first X error since the last call, as text; empty when there was none.
  std::string take_error() {
    if (trap.code == 0) return {};
    char text[256] = {};
    XGetErrorText(dpy, trap.code, text, sizeof text);
    std::string out = std::string(text) + " (X error " + std::to_string(trap.code) + ", request " +
                      std::to_string(trap.request) + ")";
    trap = {};
    return out;
  }
};

template <class T>
struct XFreeDeleter {
  void operator()(T* p) const { XFree(p); }
};

struct XImageDeleter {
  void operator()(XImage* p) const { XDestroyImage(p); }
};
using ImagePtr = std::unique_ptr<XImage, XImageDeleter>;

std::string latin1_to_utf8(const char* s) {
  std::string out;
  for (; *s != '\0'; ++s) {
    const auto c = static_cast<unsigned char>(*s);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string output_edid_name(Connection& c, RROutput output) {
  for (const char* prop_name : {"EDID", "EDID_DATA"}) {
    const Atom prop = XInternAtom(c.dpy, prop_name, True);
    if (prop == None) continue;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XRRGetOutputProperty(c.dpy, output, prop, 0, 64, False, False,
                                            AnyPropertyType, &type, &format, &items, &after, &data);
    std::unique_ptr<unsigned char, XFreeDeleter<unsigned char>> hold(data);
    c.take_error();  // an output that went away just has no name
    if (status != Success || data == nullptr || format != 8) continue;
    std::string name = edid_product_name(std::span<const std::uint8_t>(data, items));
    if (!name.empty()) return name;
  }
  return {};
}

std::string monitor_name(Connection& c, const XRRMonitorInfo& m) {
  for (int i = 0; i < m.noutput; ++i) {
    std::string name = output_edid_name(c, m.outputs[i]);
    if (!name.empty()) return name;
  }
  if (m.name != None) {
    std::unique_ptr<char, XFreeDeleter<char>> atom_name(XGetAtomName(c.dpy, m.name));
    c.take_error();
    if (atom_name && atom_name.get()[0] != '\0') return latin1_to_utf8(atom_name.get());
  }
  return "Unknown Monitor " + std::to_string(static_cast<std::uint32_t>(m.name));
}

// GDK's window scale, worked out without GDK: its calls belong to the main thread.
int window_scale(Connection& c) {
  if (const char* env = std::getenv("GDK_SCALE"); env != nullptr)
    return gdk_window_scale(env, std::nullopt);
  const std::string selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(c.dpy));
  const Atom selection_atom = XInternAtom(c.dpy, selection.c_str(), False);
  const Window owner = XGetSelectionOwner(c.dpy, selection_atom);
  if (owner == None) return 1;
  const Atom settings = XInternAtom(c.dpy, "_XSETTINGS_SETTINGS", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(c.dpy, owner, settings, 0, 1L << 16, False, settings, &type,
                                        &format, &items, &after, &data);
  std::unique_ptr<unsigned char, XFreeDeleter<unsigned char>> hold(data);
  c.take_error();  // the manager may have just quit
  if (status != Success || data == nullptr || format != 8) return 1;
  return gdk_window_scale(nullptr, xsettings_int(std::span<const std::uint8_t>(data, items),
                                                 "Gdk/WindowScalingFactor"));
}

PixelLayout layout_of(const XImage& image) {
  return PixelLayout{static_cast<std::uint32_t>(image.bits_per_pixel),
                     static_cast<std::uint32_t>(image.bytes_per_line),
                     image.byte_order == MSBFirst,
                     static_cast<std::uint32_t>(image.red_mask),
                     static_cast<std::uint32_t>(image.green_mask),
                     static_cast<std::uint32_t>(image.blue_mask)};
}

std::expected<void, std::string> to_xrgb(const XImage& image, ScreenMonitor& out) {
  const PixelLayout layout = layout_of(image);
  if (auto ok = check_pixel_layout(layout); !ok) return ok;
  out.xrgb.resize(std::size_t{out.width} * out.height * 4);  // not zero-filled
  convert_to_xrgb(reinterpret_cast<const std::uint8_t*>(image.data), layout, out.width, out.height,
                  out.xrgb.data());
  return {};
}

// A shared-memory segment the server writes captures into. Its pages stay mapped between
// captures (fresh pages cost a fault each, on both sides), and a capture's pixels are lent
// straight out of it; a segment still lent out is never written again.
struct Segment {
  XShmSegmentInfo info{};
  std::size_t size = 0;
  bool touched = false;  // its pages are in place on both sides
  Segment() = default;
  ~Segment() {
    if (info.shmaddr != nullptr) shmdt(info.shmaddr);
  }
  Segment(const Segment&) = delete;
  Segment& operator=(const Segment&) = delete;
};

// A pixmap per monitor that each capture overwrites with its pixels: kept, as a fresh one costs
// the server a fault per page.
struct ServerCopy {
  Display* dpy = nullptr;
  Pixmap pixmap = None;
  GC gc = nullptr;
  std::uint32_t width = 0, height = 0;
  int depth = 0;

  explicit ServerCopy(Display* d) : dpy(d) {}
  ~ServerCopy() { release(); }
  ServerCopy(const ServerCopy&) = delete;
  ServerCopy& operator=(const ServerCopy&) = delete;

  // Failures show as X errors at the capture's closing sync.
  void fit(std::uint32_t w, std::uint32_t h, int d) {
    if (pixmap != None && width == w && height == h && depth == d) return;
    release();
    pixmap = XCreatePixmap(dpy, DefaultRootWindow(dpy), w, h, static_cast<unsigned>(d));
    gc = XCreateGC(dpy, pixmap, 0, nullptr);
    width = w, height = h, depth = d;
  }
  void release() {
    if (gc != nullptr) XFreeGC(dpy, gc);
    if (pixmap != None) XFreePixmap(dpy, pixmap);
    gc = nullptr;
    pixmap = None;
  }
};

// An XImage over part of a segment: the bytes are the segment's, not XDestroyImage's to free.
struct SegmentImageDeleter {
  void operator()(XImage* p) const {
    p->data = nullptr;
    XDestroyImage(p);
  }
};
using SegmentImage = std::unique_ptr<XImage, SegmentImageDeleter>;

class SharedImages {
 public:
  explicit SharedImages(Connection& c)
      : c_(c), usable_(c.dpy != nullptr && XShmQueryExtension(c.dpy) != False) {}
  ~SharedImages() {
    for (auto& segment : segments_) detach(*segment);
  }
  SharedImages(const SharedImages&) = delete;
  SharedImages& operator=(const SharedImages&) = delete;

  // A segment of at least `bytes` that no capture still holds, or nullptr when shared memory
  // cannot be had (the caller then reads through XGetImage). Free segments that do not fit go.
  std::shared_ptr<Segment> take(std::size_t bytes) {
    std::shared_ptr<Segment> found;
    std::erase_if(segments_, [&](const std::shared_ptr<Segment>& segment) {
      if (segment.use_count() > 1) return false;  // lent out
      if (!found && segment->size >= bytes) {
        found = segment;
        return false;
      }
      detach(*segment);
      return true;
    });
    if (found || !usable_) return found;
    auto made = attach(bytes);
    if (made) segments_.push_back(made);
    return made;
  }

  // Puts a fresh segment's pages and the copies' pixmaps in place on both sides, with zeros
  // (nothing of the screen), so the first capture of these monitors costs no more than the next.
  void touch(Segment& segment, const std::vector<ScreenMonitor>& monitors,
             std::vector<std::unique_ptr<ServerCopy>>& copies, Visual* visual, int depth) {
    if (segment.touched) return;
    std::memset(segment.info.shmaddr, 0, segment.size);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
      const ScreenMonitor& m = monitors[i];
      const SegmentImage image = image_in(segment, offset, visual, depth, m.width, m.height);
      if (!image) break;
      copies[i]->fit(m.width, m.height, depth);
      XShmPutImage(c_.dpy, copies[i]->pixmap, copies[i]->gc, image.get(), 0, 0, 0, 0, m.width,
                   m.height, False);
      offset += std::size_t{m.width} * m.height * 4;
    }
    XSync(c_.dpy, False);
    c_.take_error();
    segment.touched = true;
  }

  // Reads the rectangle into the segment at `offset` and lends those bytes to out, leaving a
  // copy in `keep` on the server; false when shared memory is unusable for it.
  bool grab(const std::shared_ptr<Segment>& segment, std::size_t offset, Window root,
            Visual* visual, int depth, ServerCopy& keep, ScreenMonitor& out, std::string& error) {
    const SegmentImage image = image_in(*segment, offset, visual, depth, out.width, out.height);
    if (!image) return false;
    auto* bytes = reinterpret_cast<std::uint8_t*>(image->data);
    const Bool ok = XShmGetImage(c_.dpy, root, image.get(), out.x, out.y, AllPlanes);
    c_.take_error();  // a failed read falls back to XGetImage, which reports its own error
    if (ok != False) {
      const PixelLayout layout = layout_of(*image);
      if (is_xrgb_as_is(layout, out.width)) {
        out.xrgb = PixelBytes(segment, bytes, std::size_t{out.width} * out.height * 4);
        keep.fit(out.width, out.height, depth);
        XShmPutImage(c_.dpy, keep.pixmap, keep.gc, image.get(), 0, 0, 0, 0, out.width, out.height,
                     False);
        out.server_copy = keep.pixmap;
      } else if (auto converted = to_xrgb(*image, out); !converted) {
        error = converted.error();
      }
    }
    return ok != False;
  }

 private:
  // The rectangle's image at `offset` in the segment, or nullptr when it does not fit there.
  SegmentImage image_in(Segment& segment, std::size_t offset, Visual* visual, int depth,
                        std::uint32_t width, std::uint32_t height) {
    SegmentImage image(XShmCreateImage(c_.dpy, visual, static_cast<unsigned>(depth), ZPixmap,
                                       nullptr, &segment.info, width, height));
    if (!image || offset + static_cast<std::size_t>(image->bytes_per_line) * height > segment.size)
      return nullptr;
    image->data = segment.info.shmaddr + offset;
    return image;
  }

  std::shared_ptr<Segment> attach(std::size_t bytes) {
    auto segment = std::make_shared<Segment>();
    auto& info = segment->info;
    info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (info.shmid < 0) return nullptr;
    void* addr = shmat(info.shmid, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
      shmctl(info.shmid, IPC_RMID, nullptr);
      return nullptr;
    }
    info.shmaddr = static_cast<char*>(addr);
    info.readOnly = False;
    XShmAttach(c_.dpy, &info);
    XSync(c_.dpy, False);
    // Marked for removal at once, so the segment goes away with us even if we crash.
    shmctl(info.shmid, IPC_RMID, nullptr);
    // A server that cannot attach (another machine, another IPC namespace) never will.
    usable_ = c_.take_error().empty();
    if (!usable_) return nullptr;
    segment->size = bytes;
    return segment;
  }

  // The server lets go; a capture that still holds the bytes keeps its own mapping of them.
  void detach(Segment& segment) {
    XShmDetach(c_.dpy, &segment.info);
    XSync(c_.dpy, False);
    c_.take_error();
  }

  Connection& c_;
  bool usable_;
  std::vector<std::shared_ptr<Segment>> segments_;
};

std::expected<void, std::string> grab_plain(Connection& c, Window root, ScreenMonitor& out) {
  ImagePtr image(XGetImage(c.dpy, root, out.x, out.y, out.width, out.height, AllPlanes, ZPixmap));
  const std::string x_error = c.take_error();
  if (!image) {
    return std::unexpected("cannot read the pixels of monitor '" + out.name + "'" +
                           (x_error.empty() ? std::string() : ": " + x_error));
  }
  return to_xrgb(*image, out);
}

}  // namespace

struct X11ScreenCapture::Session {
  Connection c;
  SharedImages shared{c};
  std::vector<std::unique_ptr<ServerCopy>> copies;  // one per monitor, in the list's order

  explicit Session(const std::string& name) : c(name) {}
};

X11ScreenCapture::X11ScreenCapture(std::string display_name)
    : display_name_(std::move(display_name)) {}

X11ScreenCapture::~X11ScreenCapture() = default;

// The screen's monitors as RandR lists them, with what reading their pixels needs: the
// screen's format, one shared segment for all of them and a server copy per monitor.
struct X11ScreenCapture::Layout {
  std::vector<ScreenMonitor> monitors;
  Window root = 0;
  Visual* visual = nullptr;
  int depth = 0;
  std::shared_ptr<Segment> segment;  // null: read through XGetImage
};

std::expected<X11ScreenCapture::Session*, std::string> X11ScreenCapture::session() {
  if (!session_) {
    auto session = std::make_unique<Session>(display_name_);
    if (session->c.dpy == nullptr) {
      const char* env = std::getenv("DISPLAY");
      const std::string name = !display_name_.empty() ? display_name_ : (env != nullptr ? env : "");
      return std::unexpected("cannot open X display '" + name + "'");
    }
    session_ = std::move(session);
  }
  return session_.get();
}

std::expected<X11ScreenCapture::Layout, std::string> X11ScreenCapture::read_layout(
    Session& session) {
  Connection& c = session.c;
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (XRRQueryExtension(c.dpy, &event_base, &error_base) == False ||
      XRRQueryVersion(c.dpy, &major, &minor) == 0 || major * 100 + minor < 105) {
    return std::unexpected("the X server has no RandR 1.5 monitor list");
  }
  Layout layout;
  const int screen = DefaultScreen(c.dpy);
  layout.root = RootWindow(c.dpy, screen);
  layout.visual = DefaultVisual(c.dpy, screen);
  layout.depth = DefaultDepth(c.dpy, screen);
  if (layout.visual->c_class != TrueColor && layout.visual->c_class != DirectColor) {
    return std::unexpected("the X screen is not TrueColor");
  }

  int count = 0;
  std::unique_ptr<XRRMonitorInfo, decltype(&XRRFreeMonitors)> monitors(
      XRRGetMonitors(c.dpy, layout.root, True, &count), XRRFreeMonitors);
  if (const std::string x_error = c.take_error(); !x_error.empty() || (!monitors && count != 0)) {
    return std::unexpected("cannot list the RandR monitors" +
                           (x_error.empty() ? std::string() : ": " + x_error));
  }
  const std::span<const XRRMonitorInfo> list(monitors.get(),
                                             monitors ? static_cast<std::size_t>(count) : 0);

  const float scale = static_cast<float>(window_scale(c));
  std::vector<ScreenMonitor>& result = layout.monitors;
  result.reserve(list.size());
  for (const XRRMonitorInfo& m : list) {
    if (m.width <= 0 || m.height <= 0) {
      return std::unexpected("monitor " + std::to_string(static_cast<std::uint32_t>(m.name)) +
                             " has no size");
    }
    ScreenMonitor out;
    out.id = static_cast<std::uint32_t>(m.name);
    out.name = monitor_name(c, m);
    out.x = m.x;
    out.y = m.y;
    out.width = static_cast<std::uint32_t>(m.width);
    out.height = static_cast<std::uint32_t>(m.height);
    out.scale_factor = scale;
    out.is_primary = m.primary != 0;
    result.push_back(std::move(out));
  }

  // A server with no primary output set (Xvfb, a bare Xorg) treats the first monitor as
  // primary, as GDK does; the program relies on there being one.
  if (!result.empty() && std::none_of(result.begin(), result.end(),
                                      [](const ScreenMonitor& m) { return m.is_primary; })) {
    result.front().is_primary = true;
  }
  // One segment for every monitor, each read into its own part of it.
  std::size_t total = 0;
  for (const ScreenMonitor& out : result) total += std::size_t{out.width} * out.height * 4;
  layout.segment = session.shared.take(total);
  auto& copies = session.copies;
  while (copies.size() < result.size()) copies.push_back(std::make_unique<ServerCopy>(c.dpy));
  copies.resize(result.size());
  return layout;
}

std::expected<std::vector<ScreenMonitor>, std::string> X11ScreenCapture::capture_screen() {
  const std::lock_guard lock(mutex_);
  auto session = this->session();
  if (!session) return std::unexpected(session.error());
  Session& s = **session;
  const TrapScope scope(&s.c.trap);
  auto layout = read_layout(s);
  if (!layout) return std::unexpected(layout.error());
  Connection& c = s.c;
  std::size_t offset = 0;
  for (std::size_t i = 0; i < layout->monitors.size(); ++i) {
    ScreenMonitor& out = layout->monitors[i];
    std::string error;
    if (!layout->segment || !s.shared.grab(layout->segment, offset, layout->root, layout->visual,
                                           layout->depth, *s.copies[i], out, error)) {
      if (auto plain = grab_plain(c, layout->root, out); !plain)
        return std::unexpected(plain.error());
    }
    if (!error.empty()) return std::unexpected(error);
    offset += std::size_t{out.width} * out.height * 4;
  }
  // The copies are written before anyone else asks the server for them.
  XSync(c.dpy, False);
  if (!c.take_error().empty()) {
    for (ScreenMonitor& out : layout->monitors) out.server_copy = 0;
  }
  return std::move(layout->monitors);
}

std::expected<std::vector<ScreenMonitor>, std::string> X11ScreenCapture::list_monitors() {
  const std::lock_guard lock(mutex_);
  auto session = this->session();
  if (!session) return std::unexpected(session.error());
  Session& s = **session;
  const TrapScope scope(&s.c.trap);
  auto layout = read_layout(s);
  if (!layout) return std::unexpected(layout.error());
  if (layout->segment) {
    s.shared.touch(*layout->segment, layout->monitors, s.copies, layout->visual, layout->depth);
  }
  return std::move(layout->monitors);
}

}  // namespace shell::linux_backend
