import { callCommand } from './shell/bridge';
import type {
  AuthStatus,
  DesktopBinding,
  DeviceAuthStart,
  ListResponse,
  OverlayInfo,
  QueueItem,
  Settings,
  ToastPayload,
  UploadOutcome,
} from './records';

export type LogLevel = 'info' | 'error';

// One wrapper per program command; failures reach the caller unchanged.
export const commands = {
  overlayInfo: (index: number) => callCommand<OverlayInfo>('overlay_info', { index }),
  overlayImage: (index: number) => callCommand<Uint8Array>('overlay_image', { index }),
  overlayCancel: () => callCommand<null>('overlay_cancel', {}),
  captureNow: () => callCommand<null>('capture_now', {}),
  uploadBytes: (bytes: Uint8Array, filename: string, mime: string) =>
    callCommand<UploadOutcome>('upload_bytes', { raw: bytes, headers: { 'x-filename': filename, 'x-mime': mime } }),
  queueList: () => callCommand<QueueItem[]>('queue_list', {}),
  queueRetry: () => callCommand<number>('queue_retry', {}),
  queueRemove: (id: string) => callCommand<null>('queue_remove', { id }),
  authStatus: () => callCommand<AuthStatus>('auth_status', {}),
  authStart: () => callCommand<DeviceAuthStart>('auth_start', {}),
  authPoll: () => callCommand<unknown>('auth_poll', {}),
  authLogout: () => callCommand<null>('auth_logout', {}),
  recentUploads: (cursor?: string | null) => callCommand<ListResponse>('recent_uploads', { cursor: cursor ?? null }),
  deleteUpload: (id: string) => callCommand<null>('delete_upload', { id }),
  getSettings: () => callCommand<Settings>('get_settings', {}),
  toastPayload: () => callCommand<ToastPayload | null>('toast_payload', {}),
  jsLog: (level: LogLevel, message: string) => callCommand<null>('js_log', { level, message }),
  setSettings: (settings: Settings) => callCommand<AuthStatus>('set_settings', { settings }),
  useFallbackHotkey: () => callCommand<string>('use_fallback_hotkey', {}),
  showMain: (route?: string | null) => callCommand<null>('show_main', { route: route ?? null }),
  retryUnsaved: () => callCommand<number>('retry_unsaved', {}),
  hotkeyBinding: () => callCommand<DesktopBinding | null>('hotkey_binding', {}),
  addHotkeyBinding: () => callCommand<DesktopBinding | null>('add_hotkey_binding', {}),
};
