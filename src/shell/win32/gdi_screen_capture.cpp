/*
 * Lists every display monitor and, for a capture, copies each one's pixels from the screen. Both
 * public calls share monitors(), which gathers handles through collect, then reads each monitor's
 * GDI device name, display mode, friendly name and scale, and for a capture calls copy_pixels. The
 * first monitor that cannot be read or copied fails the whole call with that error, and no partial
 * list is returned. Place and size come from the current display mode.
 */
#include "shell/win32/gdi_screen_capture.hpp"

#include <windows.h>
// After windows.h, which they need.
#include <shellscalingapi.h>

#include <mutex>

#include "shell/win32/system_error.hpp"
#include "shell/win32/wide_text.hpp"

namespace shell::win32_backend {

namespace {

// Newer entry points are looked up, so the program still starts where they are missing.
template <class Fn>
Fn entry(const wchar_t* module, const char* name) {
  // The module is taken if it is already loaded and loaded otherwise; it is never freed, so the
  // returned pointer stays callable.
  HMODULE handle = GetModuleHandleW(module);
  if (!handle) handle = LoadLibraryW(module);
  // Casting through void* turns FARPROC into the requested pointer type; nullptr comes back when
  // either the module or the export is absent.
  return handle ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(handle, name)))
                : nullptr;
}

// The LPARAM is the address of the vector that monitors() passes; returning TRUE keeps the
// enumeration going.
BOOL CALLBACK collect(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  reinterpret_cast<std::vector<HMONITOR>*>(list)->push_back(monitor);
  return TRUE;
}

std::uint32_t handle_id(HMONITOR monitor) {
  // Only the low 32 bits of the handle value are kept.
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(monitor));
}

// The friendly name the display configuration gives the path whose source is this device.
std::optional<std::string> friendly_name(const wchar_t* device) {
  // The query runs in two steps: buffer sizes first, then the paths and modes.
  UINT32 path_count = 0, mode_count = 0;
  if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &path_count, &mode_count) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<DISPLAYCONFIG_PATH_INFO> paths(path_count);
  std::vector<DISPLAYCONFIG_MODE_INFO> modes(mode_count);
  if (QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, paths.data(), &mode_count,
                         modes.data(), nullptr) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The second call may report fewer paths than the sizes allowed, so the unused tail is dropped.
  paths.resize(path_count);
  for (const auto& path : paths) {
    DISPLAYCONFIG_SOURCE_DEVICE_NAME source{};
    source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    source.header.size = sizeof source;
    source.header.adapterId = path.sourceInfo.adapterId;
    source.header.id = path.sourceInfo.id;
    if (DisplayConfigGetDeviceInfo(&source.header) != ERROR_SUCCESS) continue;
    // Only the path whose source is this GDI device counts; other paths are skipped.
    if (std::wstring_view(source.viewGdiDeviceName) != device) continue;
    DISPLAYCONFIG_TARGET_DEVICE_NAME target{};
    target.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME;
    target.header.size = sizeof target;
    target.header.adapterId = path.targetInfo.adapterId;
    target.header.id = path.targetInfo.id;
    if (DisplayConfigGetDeviceInfo(&target.header) != ERROR_SUCCESS) continue;
    auto name = to_utf8(target.monitorFriendlyDeviceName);
    // An empty or unconvertible name keeps the search going. With no match, the caller falls back
    // to "Unknown Monitor <id>".
    if (name && !name->empty()) return name;
  }
  return std::nullopt;
}

float scale_of(HMONITOR monitor, const DEVMODEW& mode, const RECT& logical) {
  using GetDpi = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
  // The static makes the lookup happen once for all monitors and calls.
  static const auto get_dpi = entry<GetDpi>(L"shcore.dll", "GetDpiForMonitor");
  UINT dpi_x = 0, dpi_y = 0;
  if (get_dpi && SUCCEEDED(get_dpi(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) && dpi_x > 0) {
    // For example, an effective DPI of 144 gives 144 / 96 = 1.5.
    return static_cast<float>(dpi_x) / 96.0F;
  }
  // Not DPI aware: the ratio of the mode's physical width to the monitor's logical one.
  const LONG width = logical.right - logical.left;
  // For example, a 3840-pixel mode on a 1920-wide logical rectangle gives 2.0; a zero-width
  // rectangle gives 1.0.
  return width > 0 ? static_cast<float>(mode.dmPelsWidth) / static_cast<float>(width) : 1.0F;
}

// The monitor's rectangle of the screen as 32-bit BGRX rows, top to bottom, in a DIB section
// that the pixels borrow.
std::expected<PixelBytes, std::string> copy_pixels(const ScreenMonitor& m) {
  // The screen DC spans the virtual desktop, so m.x and m.y locate the monitor within it.
  HDC screen = GetDC(nullptr);
  if (!screen) return std::unexpected(last_error_text("cannot reach the screen"));
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(m.width);
  // A negative height makes the DIB top-down, so row 0 is the top of the monitor.
  info.bmiHeader.biHeight = -static_cast<LONG>(m.height);  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap =
      memory ? CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  // The default error takes GetLastError now, before later calls can change it, which catches a
  // failed CreateCompatibleDC or CreateDIBSection.
  std::expected<PixelBytes, std::string> result =
      std::unexpected(last_error_text("cannot make a bitmap for the capture"));
  if (bitmap && bits) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    const BOOL copied = BitBlt(memory, 0, 0, static_cast<int>(m.width), static_cast<int>(m.height),
                               screen, m.x, m.y, SRCCOPY | CAPTUREBLT);
    // The original bitmap goes back into the DC before the DC is deleted and before the bitmap is
    // handed on.
    SelectObject(memory, old);
    if (copied) {
      // GdiFlush makes sure batched GDI work has finished writing into bits before anyone reads
      // them.
      GdiFlush();
      // The shared_ptr now owns the bitmap. Clearing bitmap keeps the cleanup below from deleting
      // it. For example, 1920 × 1080 pixels gives 8,294,400 bytes, and 32-bit rows need no
      // padding.
      std::shared_ptr<void> owner(bitmap, [](void* b) { DeleteObject(static_cast<HBITMAP>(b)); });
      bitmap = nullptr;
      result = PixelBytes(std::move(owner), static_cast<std::uint8_t*>(bits),
                          static_cast<std::size_t>(m.width) * m.height * 4);
    } else {
      result = std::unexpected(last_error_text("cannot copy the screen"));
    }
  }
  // The bitmap is still set here only when the copy failed.
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return result;
}

}  // namespace

void make_dpi_aware() {
  static std::once_flag once;
  std::call_once(once, [] {
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    using SetAwareness = HRESULT(WINAPI*)(PROCESS_DPI_AWARENESS);
    // This tries per-monitor v2 first, then per-monitor awareness through shcore, and last
    // system-wide awareness.
    if (auto set = entry<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext");
        set && set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
      return;
    }
    if (auto set = entry<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness");
        set && SUCCEEDED(set(PROCESS_PER_MONITOR_DPI_AWARE))) {
      return;
    }
    SetProcessDPIAware();
  });
}

std::expected<std::vector<ScreenMonitor>, std::string> GdiScreenCapture::capture_screen() {
  return monitors(true);
}

std::expected<std::vector<ScreenMonitor>, std::string> GdiScreenCapture::list_monitors() {
  return monitors(false);
}

std::expected<std::vector<ScreenMonitor>, std::string> GdiScreenCapture::monitors(
    bool with_pixels) {
  std::vector<HMONITOR> handles;
  if (!EnumDisplayMonitors(nullptr, nullptr, &collect, reinterpret_cast<LPARAM>(&handles))) {
    return std::unexpected(last_error_text("cannot list the monitors"));
  }
  std::vector<ScreenMonitor> out;
  out.reserve(handles.size());
  for (HMONITOR handle : handles) {
    ScreenMonitor m;
    m.id = handle_id(handle);
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(handle, &info)) {
      return std::unexpected(last_error_text("cannot read monitor " + std::to_string(m.id)));
    }
    // A monitor without a friendly name is named after its id.
    m.name = friendly_name(info.szDevice).value_or("Unknown Monitor " + std::to_string(m.id));
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode)) {
      return std::unexpected("cannot read the display mode of " + m.name);
    }
    // These values are in physical pixels because the process was made DPI aware.
    m.x = mode.dmPosition.x;
    m.y = mode.dmPosition.y;
    m.width = mode.dmPelsWidth;
    m.height = mode.dmPelsHeight;
    // A zero size is rejected before copy_pixels could ask for an empty bitmap.
    if (m.width == 0 || m.height == 0) {
      return std::unexpected("the display mode of " + m.name + " has no size");
    }
    m.scale_factor = scale_of(handle, mode, info.rcMonitor);
    m.is_primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    if (with_pixels) {
      auto pixels = copy_pixels(m);
      // One failed capture discards every monitor gathered so far.
      if (!pixels) return std::unexpected(pixels.error());
      m.xrgb = std::move(*pixels);
    }
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace shell::win32_backend
