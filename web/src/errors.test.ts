import { describe, expect, it } from 'vitest';
import { errorText, isAppError } from './errors';

describe('isAppError', () => {
  it.each<[unknown, boolean]>([
    [{ code: 'NETWORK', message: 'offline' }, true],
    [{ code: 'API', message: '' }, true],
    [{ message: 'no code' }, false],
    [{ code: 'OTHER' }, false],
    [null, false],
    ['NETWORK: offline', false],
    [new Error('page failure'), false],
  ])('%o -> %s', (value, expected) => {
    expect(isAppError(value)).toBe(expected);
  });
});

describe('errorText', () => {
  it.each<[string, unknown, string]>([
    ['an AppError', { code: 'CAPTURE', message: 'Yakalama yok' }, 'Yakalama yok'],
    ['a plain text', 'invalid args `id` for command `queue_remove`', 'invalid args `id` for command `queue_remove`'],
    ['a page error', new Error('Görüntü kodlanamadı'), 'Görüntü kodlanamadı'],
    ['null', null, 'null'],
    ['undefined', undefined, 'undefined'],
    ['a number', 42, '42'],
    ['any other object', { reason: 'x' }, '[object Object]'],
    ['an object without a prototype', Object.create(null), '[object Object]'],
  ])('of %s', (_what, value, expected) => {
    expect(errorText(value)).toBe(expected);
  });
});
