// The service's verification page with the code filled in. encodeURIComponent leaves exactly
// letters, digits and - _ . ! ~ * ' ( ) as they are and writes everything else as UTF-8 %XX.
export function verificationAddress(verificationUrl: string, userCode: string): string {
  return verificationUrl + '?code=' + encodeURIComponent(userCode);
}

const MIN_POLL_MS = 1000;

// The service's interval in seconds, but never faster than once a second: an interval of 0,
// a missing one or garbage would otherwise make the timer hammer the service.
export function pollPeriodMs(interval: unknown): number {
  const seconds = typeof interval === 'number' && Number.isFinite(interval) ? interval : 0;
  return Math.max(MIN_POLL_MS, seconds * 1000);
}

export type PollAnswer = { status: unknown; name: unknown; hasClaimed: boolean; claimed: unknown };

// The poll answer is any JSON value; only status, user.displayName and claimed matter.
export function readPollAnswer(answer: unknown): PollAnswer {
  const record = typeof answer === 'object' && answer !== null ? (answer as Record<string, unknown>) : {};
  const user = record.user;
  const name = typeof user === 'object' && user !== null ? (user as Record<string, unknown>).displayName : undefined;
  return {
    status: record.status,
    name: name ?? null,
    hasClaimed: Object.hasOwn(record, 'claimed'),
    claimed: record.claimed,
  };
}
