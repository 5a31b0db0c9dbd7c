// Samples of the records for the page's tests, made from the records' descriptions on the
// native side (a unit test prints this file anew when they differ): every text is its
// field's name, every number 1, every boolean false, every optional null, every list
// empty; the settings are their defaults, with the service's addresses on loopback.
import type {
  AuthStatus,
  DeviceAuthStart,
  ImageDto,
  ListResponse,
  OverlayInfo,
  QueueItem,
  QueuedToast,
  Settings,
  UnsavedToast,
  UploadedToast,
  UploadOutcome,
} from '../records';

export const sampleImageDto = (over: Partial<ImageDto> = {}): ImageDto => ({
  id: "id",
  url: "url",
  direct: "direct",
  thumb: "thumb",
  medium: "medium",
  width: 1,
  height: 1,
  size: 1,
  mime: "mime",
  bbcode: "bbcode",
  html: "html",
  markdown: "markdown",
  createdAt: "createdAt",
  viewCount: 1,
  expiresAt: null,
  ...over,
});

export const sampleQueueItem = (over: Partial<QueueItem> = {}): QueueItem => ({
  id: "id",
  filename: "filename",
  mime: "mime",
  createdAt: 1,
  attempts: 1,
  lastError: null,
  failed: false,
  ...over,
});

export const sampleOverlayInfo = (over: Partial<OverlayInfo> = {}): OverlayInfo => ({
  index: 1,
  name: "name",
  x: 1,
  y: 1,
  width: 1,
  height: 1,
  scaleFactor: 1.0,
  isPrimary: false,
  ...over,
});

export const sampleAuthStatus = (over: Partial<AuthStatus> = {}): AuthStatus => ({
  hasDevice: false,
  version: "version",
  hotkeyRegistered: null,
  hotkey: "hotkey",
  ...over,
});

export const sampleDeviceAuthStart = (over: Partial<DeviceAuthStart> = {}): DeviceAuthStart => ({
  userCode: "userCode",
  verificationUrl: "verificationUrl",
  expiresIn: 1,
  interval: 1,
  ...over,
});

export const sampleListResponse = (over: Partial<ListResponse> = {}): ListResponse => ({
  items: [],
  nextCursor: null,
  ...over,
});

export const sampleUploadOutcome = (over: Partial<UploadOutcome> = {}): UploadOutcome => ({
  queued: false,
  image: null,
  queueItem: null,
  ...over,
});

export const sampleUploadedToast = (over: Partial<UploadedToast> = {}): UploadedToast => ({
  kind: "uploaded",
  image: sampleImageDto(),
  link: "link",
  copyFailed: null,
  ...over,
});

export const sampleQueuedToast = (over: Partial<QueuedToast> = {}): QueuedToast => ({
  kind: "queued",
  item: sampleQueueItem(),
  reason: null,
  ...over,
});

export const sampleUnsavedToast = (over: Partial<UnsavedToast> = {}): UnsavedToast => ({
  kind: "unsaved",
  filename: "filename",
  reason: "reason",
  ...over,
});

export const sampleSettings = (over: Partial<Settings> = {}): Settings => ({
  hotkey: "PrintScreen",
  afterUpload: "link",
  linkFormat: "url",
  sound: true,
  quality: "png",
  localCopyDir: null,
  apiUrl: "http://127.0.0.1:9/api/v1",
  webUrl: "http://127.0.0.1:9",
  ...over,
});
