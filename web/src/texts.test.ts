import { describe, expect, it } from 'vitest';
import { TEXTS, translate } from './texts';

// Every text's key, as translate takes it.
function keysOf(node: object, prefix = ''): string[] {
  return Object.entries(node).flatMap(([name, value]) =>
    typeof value === 'string' ? [prefix + name] : keysOf(value as object, `${prefix}${name}.`),
  );
}

// The keys the program's own sources name: whole ones ('main.copy') and the prefixes of keys
// made at run time (`overlay.tools.${tool}`, 'main.tabs.' + name).
function keysNamedBySources(): { whole: Set<string>; prefixes: Set<string> } {
  const sources = import.meta.glob<string>(['./**/*.{ts,tsx}', '!./**/*.test.{ts,tsx}', '!./testing/**'], {
    query: '?raw',
    import: 'default',
    eager: true,
  });
  const sections = Object.keys(TEXTS).join('|');
  const literal = new RegExp(`['"\`]((?:${sections})(?:(?:\\.[A-Za-z0-9]+)+\\.?|\\.))(?=['"\`]|\\$\\{)`, 'g');
  const whole = new Set<string>();
  const prefixes = new Set<string>();
  for (const [file, text] of Object.entries(sources)) {
    if (file === './texts.ts') continue;
    for (const [, key] of text.matchAll(literal)) (key!.endsWith('.') ? prefixes : whole).add(key!);
  }
  return { whole, prefixes };
}

describe('TEXTS', () => {
  const named = keysNamedBySources();
  const keys = keysOf(TEXTS);

  it('holds every text a view asks for', () => {
    expect([...named.whole].filter((key) => translate(key) === key)).toEqual([]);
    for (const prefix of named.prefixes) expect(keys.some((key) => key.startsWith(prefix)), prefix).toBe(true);
  });

  it('holds no text that no view asks for', () => {
    const unused = keys.filter((key) => !named.whole.has(key) && ![...named.prefixes].some((p) => key.startsWith(p)));
    expect(unused).toEqual([]);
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
