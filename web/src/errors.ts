export type AppError = { code: string; message: string };

export function isAppError(value: unknown): value is AppError {
  return typeof value === 'object' && value !== null && 'code' in value && 'message' in value;
}

// String() can throw (a null-prototype object, a throwing toString); a display text must not.
export function toText(value: unknown): string {
  try {
    return String(value);
  } catch {
    return Object.prototype.toString.call(value);
  }
}

// The text a view shows for any failure: an AppError or page Error gives its message,
// a plain text stays itself, anything else its default text form.
export function errorText(value: unknown): string {
  if (isAppError(value)) return toText(value.message);
  if (value instanceof Error) return value.message;
  return toText(value);
}
