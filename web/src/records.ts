// JSON shapes of the native side's replies and event payloads.

// The settings record as the native side describes it (src/state/settings.hpp); a unit test
// holds this block to that description, and prints it anew when they differ.
export type AfterUpload = 'link' | 'image' | 'both';
export type LinkFormat = 'url' | 'markdown' | 'bbcode';
export type Quality = 'png' | 'jpg';

export type Settings = {
  hotkey: string;
  afterUpload: AfterUpload | string;
  linkFormat: LinkFormat | string;
  sound: boolean;
  quality: Quality | string;
  localCopyDir: string | null;
  apiUrl: string;
  webUrl: string;
};

// The wire records as the native side describes them (their descriptions beside the C++
// structs); a unit test holds this block to them, and prints it anew when they differ.
export type ImageDto = {
  id: string;
  url: string;
  direct: string;
  thumb: string;
  medium: string;
  width: number;
  height: number;
  size: number;
  mime: string;
  bbcode: string;
  html: string;
  markdown: string;
  createdAt: string;
  viewCount: number;
  expiresAt: string | null;
};

export type QueueItem = {
  id: string;
  filename: string;
  mime: string;
  createdAt: number;
  attempts: number;
  lastError: string | null;
  failed: boolean;
};

export type OverlayInfo = {
  index: number;
  name: string;
  x: number;
  y: number;
  width: number;
  height: number;
  scaleFactor: number | null;
  isPrimary: boolean;
};

export type AuthStatus = {
  hasDevice: boolean;
  version: string;
  hotkeyRegistered: boolean | null;
  hotkey: string;
};

export type DeviceAuthStart = {
  userCode: string;
  verificationUrl: string;
  expiresIn: number;
  interval: number;
};

export type ListResponse = {
  items: ImageDto[];
  nextCursor: string | null;
};

export type UploadOutcome = {
  queued: boolean;
  image: ImageDto | null;
  queueItem: QueueItem | null;
};

export type UploadedToast = {
  kind: 'uploaded';
  image: ImageDto;
  link: string;
  copyFailed: boolean | null;
};

export type QueuedToast = {
  kind: 'queued';
  item: QueueItem;
  reason: string | null;
};

export type UnsavedToast = {
  kind: 'unsaved';
  filename: string;
  reason: string;
};

export type ToastPayload = UploadedToast | QueuedToast | UnsavedToast;

// Where the program cannot take the key itself, the desktop's settings bind it to `command`:
// `desktop` is 'gnome', 'sway' or 'other'; `line` the exact text to add (sway's config line,
// elsewhere the command); `bound` null when the program cannot tell. A unit test holds this
// record to the native description.
export type DesktopBinding = {
  desktop: string;
  hotkey: string;
  command: string;
  line: string;
  bound: boolean | null;
  canAdd: boolean;
};
