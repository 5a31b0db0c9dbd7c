// The pages run in WebView2 on Windows and in WebKitGTK elsewhere; texts that point at the
// system's own settings differ between them.
export function onWindows(userAgent: string = navigator.userAgent): boolean {
  return /\bWindows\b/.test(userAgent);
}
