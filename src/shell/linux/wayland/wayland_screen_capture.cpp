/*
 * Captures every Wayland output, either through wlr-screencopy on a connection that
 * WaylandScreenCapture keeps, or through the desktop portal's screenshot. The screencopy path
 * first asks for one frame per output. dispatch_until then waits until each frame has listed its
 * buffer offers, attach_buffer gives each frame a memfd-backed shm buffer, and a second wait lasts
 * until each frame is ready or failed. take_pixels then moves each mapping into the matching
 * ScreenMonitor. The listener callbacks only set fields on their Frame, which the waiting loop
 * reads. One mutex makes list_monitors and capture_screen take turns on the shared WaylandOutputs,
 * and a failed screencopy drops the connection so the next call reconnects.
 */
#include "shell/linux/wayland/wayland_screen_capture.hpp"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstring>

#include <wlr-screencopy-unstable-v1-client.h>
#include "shell/linux/portal/portal_screenshot.hpp"
#include "shell/linux/wayland/wayland_outputs.hpp"
#include "shell/rgba_order.hpp"

namespace shell::linux_backend {

namespace {
using linux_backend::WaylandOutput;
using linux_backend::WaylandOutputs;
using Clock = std::chrono::steady_clock;
// A compositor answers within a frame or two; one that hangs must not hold the capture for ever.
constexpr auto kFrameDeadline = std::chrono::seconds(5);

// State of one output's screencopy frame, filled by the listener callbacks below: the shm offer it
// accepted, its flags, and whether it is ready or failed. Destroying it destroys the wl_buffer and
// the frame proxy, while the mapping lives on in any pixels lent to a ScreenMonitor.
struct Frame {
  zwlr_screencopy_frame_v1* frame = nullptr;
  std::uint32_t format = 0, width = 0, height = 0, stride = 0;
  bool offered_shm = false;
  bool buffer_done = false;
  std::uint32_t flags = 0;
  bool ready = false;
  bool failed = false;
  wl_buffer* buffer = nullptr;
  std::shared_ptr<std::uint8_t> mapping;  // unmapped when the last holder lets go
  std::size_t size = 0;

  ~Frame() {
    if (buffer) wl_buffer_destroy(buffer);
    if (frame) zwlr_screencopy_frame_v1_destroy(frame);
  }
};

// Only four-byte pixels are accepted. XRGB and ARGB rows are already in the order take_pixels
// keeps, and the XBGR and ABGR rows get their channels reordered there.
bool usable_format(std::uint32_t format) {
  return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888 ||
         format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
}

// A compositor may send several buffer events for one frame, one per offered type. The offer kept
// here sets the size and stride that attach_buffer allocates.
void on_buffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
               std::uint32_t height, std::uint32_t stride) {
  auto* f = static_cast<Frame*>(data);
  // The first 32-bit layout offered that we can turn into ours.
  if (f->offered_shm || !usable_format(format)) return;
  f->offered_shm = true;
  f->format = format;
  f->width = width;
  f->height = height;
  f->stride = stride;
}
// take_pixels reads the Y_INVERT bit from these flags to decide whether to flip the rows.
void on_flags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
  static_cast<Frame*>(data)->flags = flags;
}
void on_ready(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
  static_cast<Frame*>(data)->ready = true;
}
void on_failed(void* data, zwlr_screencopy_frame_v1*) { static_cast<Frame*>(data)->failed = true; }
// Damage and dmabuf offers are ignored, but each listener slot still needs a function because the
// event is dispatched to it when it arrives.
void on_damage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
               std::uint32_t) {}
void on_dmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
void on_buffer_done(void* data, zwlr_screencopy_frame_v1*) {
  static_cast<Frame*>(data)->buffer_done = true;
}
// The entries follow the protocol's event order: buffer, flags, ready, failed, damage,
// linux_dmabuf, buffer_done.
constexpr zwlr_screencopy_frame_v1_listener kFrameListener{
    on_buffer, on_flags, on_ready, on_failed, on_damage, on_dmabuf, on_buffer_done};

// Reads events until done() holds, the deadline passes or the connection fails.
template <class Done>
std::expected<void, std::string> dispatch_until(wl_display* display, Done done) {
  // The deadline is fixed once per call, so every pass of the loop below shares the same five
  // seconds.
  const auto deadline = Clock::now() + kFrameDeadline;
  while (!done()) {
    // prepare_read fails while events are already queued. Those events are dispatched first, and
    // they may already satisfy done().
    while (wl_display_prepare_read(display) != 0) {
      if (wl_display_dispatch_pending(display) < 0) break;
    }
    // A prepared read must be cancelled or completed before leaving the loop.
    if (done()) {
      wl_display_cancel_read(display);
      break;
    }
    // The flush sends the queued requests, such as capture or copy, to the compositor before
    // waiting for its answers.
    wl_display_flush(display);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      wl_display_cancel_read(display);
      return std::unexpected(std::string("the compositor did not deliver the screen in time"));
    }
    // The poll timeout is the milliseconds left; with 1200 ms left, poll waits at most 1200 ms. On
    // a timeout the read is cancelled and the loop checks the deadline again.
    pollfd pfd{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left)) > 0) {
      if (wl_display_read_events(display) < 0) break;
    } else {
      wl_display_cancel_read(display);
    }
    // Dispatches whatever wl_display_read_events queued.
    if (wl_display_dispatch_pending(display) < 0) break;
  }
  // Every break ends up here. An error recorded on the display turns the wait into a failure,
  // while a clean exit returns success.
  if (wl_display_get_error(display) != 0) {
    return std::unexpected(std::string("the Wayland connection failed: ") +
                           std::strerror(wl_display_get_error(display)));
  }
  return {};
}

// A buffer in fresh shared memory for the frame, handed to the compositor to fill.
std::expected<void, std::string> attach_buffer(wl_shm* shm, Frame& f) {
  // For example, an output 1080 rows high with a stride of 7680 needs 7680 × 1080 = 8,294,400
  // bytes.
  f.size = std::size_t{f.stride} * f.height;
  // An anonymous file backs the memory so that its descriptor can be handed to the compositor
  // through wl_shm.
  const int fd = memfd_create("zevrik-screencopy", MFD_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string("memfd_create: ") + std::strerror(errno));
  if (ftruncate(fd, static_cast<off_t>(f.size)) != 0) {
    close(fd);
    return std::unexpected(std::string("ftruncate: ") + std::strerror(errno));
  }
  void* map = mmap(nullptr, f.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    close(fd);
    return std::unexpected(std::string("mmap: ") + std::strerror(errno));
  }
  const std::size_t size = f.size;
  // The deleter keeps the length that munmap needs, and any holder of the shared_ptr keeps the
  // pages mapped.
  f.mapping = std::shared_ptr<std::uint8_t>(static_cast<std::uint8_t*>(map),
                                            [size](std::uint8_t* p) { munmap(p, size); });
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(f.size));
  f.buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<std::int32_t>(f.width),
                                       static_cast<std::int32_t>(f.height),
                                       static_cast<std::int32_t>(f.stride), f.format);
  // The pool and the descriptor can go once the buffer exists: the buffer holds the memory for the
  // compositor, and the mapping holds it for reading.
  wl_shm_pool_destroy(pool);
  close(fd);
  // Asks the compositor to fill the buffer; ready or failed arrives later.
  zwlr_screencopy_frame_v1_copy(f.frame, f.buffer);
  return {};
}

// The frame's pixels as ScreenMonitor keeps them: lent as they are when the layout already
// matches, else turned upright, packed and put in cairo's byte order.
void take_pixels(Frame& f, ScreenMonitor& m) {
  m.width = f.width;
  m.height = f.height;
  // With Y_INVERT set, the rows arrive bottom up.
  const bool flipped = (f.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
  const bool swapped = f.format == WL_SHM_FORMAT_XBGR8888 || f.format == WL_SHM_FORMAT_ABGR8888;
  const std::size_t row = std::size_t{f.width} * 4;
  // For example, a width of 1920 with a stride of 7680, XRGB and no flip is lent straight from the
  // mapping without a copy. A stride of 7744 forces the row-by-row copy below.
  if (!flipped && !swapped && f.stride == row) {
    PixelBytes(f.mapping, f.mapping.get(), f.size).swap(m.xrgb);
    return;
  }
  // The destination rows are packed at width × 4 bytes, which drops any stride padding.
  m.xrgb.resize(row * f.height);
  for (std::uint32_t y = 0; y < f.height; ++y) {
    const std::uint8_t* src =
        f.mapping.get() + std::size_t{flipped ? f.height - 1 - y : y} * f.stride;
    std::uint8_t* dst = m.xrgb.data() + y * row;
    if (!swapped) {
      std::memcpy(dst, src, row);
      continue;
    }
    // The XBGR and ABGR formats go through rgba_to_bgrx instead of a plain copy.
    rgba_to_bgrx(src, dst, f.width);
  }
}

// Returns one ScreenMonitor with pixels per output, or an error naming the output that failed. The
// frames are destroyed on return, while pixels lent from their mappings stay mapped.
std::expected<std::vector<ScreenMonitor>, std::string> screencopy(WaylandOutputs& wl) {
  auto monitors = wl.monitors();
  const auto& outs = wl.outputs();
  std::vector<std::unique_ptr<Frame>> frames;
  // Every output's frame at once, so all of them show the same moment.
  for (const auto& out : outs) {
    auto f = std::make_unique<Frame>();
    // An overlay_cursor of 0 leaves the pointer out of the picture.
    f->frame = zwlr_screencopy_manager_v1_capture_output(wl.screencopy(), 0, out->output);
    // The Frame's address stays fixed when its unique_ptr moves into the vector, so the listener
    // data pointer stays valid.
    zwlr_screencopy_frame_v1_add_listener(f->frame, &kFrameListener, f.get());
    frames.push_back(std::move(f));
  }
  // Version 3 ends the offers with buffer_done; older ones send only the shm offer.
  const bool lists_offers = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(wl.screencopy())) >= 3;
  // A failed frame counts as settled, so one broken output does not hold the wait until the
  // deadline.
  auto offered = [&] {
    for (auto& f : frames) {
      if (!f->failed && !(lists_offers ? f->buffer_done : f->offered_shm)) return false;
    }
    return true;
  };
  if (auto ok = dispatch_until(wl.display(), offered); !ok) return std::unexpected(ok.error());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    auto& f = *frames[i];
    if (f.failed)
      return std::unexpected("the compositor could not copy output " + monitors[i].name);
    // offered_shm can stay false even after buffer_done, when the compositor offered only dmabuf
    // or formats that usable_format rejects.
    if (!f.offered_shm || f.width == 0 || f.height == 0) {
      return std::unexpected("the compositor offers no 32-bit picture of output " +
                             monitors[i].name);
    }
    // On an error here the function returns at once, and the frames already attached are destroyed
    // with the vector.
    if (auto ok = attach_buffer(wl.shm(), f); !ok) return std::unexpected(ok.error());
  }
  // The second wait lasts until each frame has either been copied or has failed.
  auto copied = [&] {
    for (auto& f : frames) {
      if (!f->ready && !f->failed) return false;
    }
    return true;
  };
  if (auto ok = dispatch_until(wl.display(), copied); !ok) return std::unexpected(ok.error());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i]->failed) {
      return std::unexpected("the compositor could not copy output " + monitors[i].name);
    }
    take_pixels(*frames[i], monitors[i]);
  }
  return monitors;
}
}  // namespace

WaylandScreenCapture::WaylandScreenCapture(Route route) : route_(route) {}
WaylandScreenCapture::~WaylandScreenCapture() = default;

// Connects on the first call; later calls refresh the kept connection so that added or removed
// outputs are seen. The returned pointer stays valid until outputs_ is reset.
std::expected<WaylandOutputs*, std::string> WaylandScreenCapture::outputs() {
  if (!outputs_) {
    auto made = WaylandOutputs::connect();
    if (!made) return std::unexpected(made.error());
    outputs_ = std::move(*made);
  } else if (auto ok = outputs_->refresh(); !ok) {
    // A broken connection is opened afresh next time.
    outputs_.reset();
    return std::unexpected(ok.error());
  }
  // An empty output list counts as an error, so callers never get an empty capture.
  if (outputs_->outputs().empty()) return std::unexpected(std::string("no monitors"));
  return outputs_.get();
}

std::expected<std::vector<ScreenMonitor>, std::string> WaylandScreenCapture::list_monitors() {
  std::lock_guard lock(mutex_);
  auto wl = outputs();
  if (!wl) return std::unexpected(wl.error());
  return (*wl)->monitors();
}

std::expected<std::vector<ScreenMonitor>, std::string> WaylandScreenCapture::capture_screen() {
  std::lock_guard lock(mutex_);
  auto wl = outputs();
  if (!wl) return std::unexpected(wl.error());
  // The portal is used when it was asked for, or when the compositor announced no screencopy
  // manager.
  if (route_ == Route::Best && (*wl)->screencopy()) {
    auto shot = screencopy(**wl);
    // Any screencopy failure drops the connection, and the next call connects afresh.
    if (!shot) outputs_.reset();
    return shot;
  }
  auto monitors = (*wl)->monitors();
  // monitors is passed to portal_screenshot and returned once it succeeds. The callback tells the
  // user while the portal waits for their permission.
  auto taken = linux_backend::portal_screenshot(monitors, [this] {
    // When notify is empty, nothing is shown.
    if (notify) {
      notify("Ekran görüntüsü izni bekleniyor",
             "Masaüstünüz ekran görüntüsü için izin istiyor: açılan pencerede izin verin. "
             "Pencere görünmüyorsa ya da kapandıysa yakalamayı yeniden başlatın.");
    }
  });
  if (!taken) return std::unexpected(taken.error());
  return monitors;
}

}  // namespace shell::linux_backend
