import { describe, expect, it } from 'vitest';
import { TEXTS, translate } from './texts';

function countTexts(node: object): number {
  return Object.values(node).reduce<number>((n, v) => n + (typeof v === 'string' ? 1 : countTexts(v as object)), 0);
}

describe('TEXTS', () => {
  it('holds every text of each section', () => {
    expect(countTexts(TEXTS)).toBe(93);
    expect([TEXTS.overlay, TEXTS.toast, TEXTS.main, TEXTS.main.tabs, TEXTS.main.settings].map(countTexts)).toEqual([
      19, 12, 62, 3, 32,
    ]);
  });
});

describe('translate', () => {
  it.each<[string, Record<string, unknown> | undefined, string]>([
    ['overlay.size', { w: 640, h: 480 }, '640 × 480'],
    ['overlay.size', { w: 0 }, '0 × {h}'],
    ['overlay.size', undefined, '{w} × {h}'],
    ['main.settings.updateAvailable', { v: '0.2.0' }, 'Yeni sürüm 0.2.0 indiriliyor…'],
    ['main.welcome', { name: 'Ayşe', n: 3 }, 'Hoş geldin Ayşe — 3 ekran görüntün hesabına aktarıldı.'],
    ['main.recentEmpty', { hotkey: '{n}', n: 1 }, 'Henüz yükleme yok. {n} ile ekran görüntüsü al.'],
    ['toast.retention', {}, 'Üyeliksiz yükleme: son görüntülenmeden 90 gün sonra silinir. Giriş yaparsan kalıcı olur.'],
  ])('%s with %o gives %s', (key, vars, expected) => {
    expect(translate(key, vars)).toBe(expected);
  });

  it.each(['overlay.tools', 'main', 'overlay.nothing', 'nothing.at.all', '', 'overlay.size.w', 'toast.constructor', 'toString'])(
    'gives the key itself for %j, which names no text',
    (key) => {
      expect(translate(key)).toBe(key);
    },
  );

  it('fills placeholders of a key that names no text', () => {
    expect(translate('missing.{what}', { what: 'key' })).toBe('missing.key');
    expect(translate('missing.{what}.{other}', { what: 0 })).toBe('missing.0.{other}');
  });

  it('leaves braces that are not a placeholder alone', () => {
    expect(translate('a {} b {x-y} {ü}', { '': 1, 'x-y': 2, ü: 3 })).toBe('a {} b {x-y} {ü}');
    expect(translate('{toString} {constructor}')).toBe('{toString} {constructor}');
  });
});
