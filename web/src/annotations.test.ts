import { afterEach, describe, expect, it } from 'vitest';
import {
  blurImageData,
  canvasToBytes,
  clampRect,
  drawAnnotation,
  normRect,
  pixelateImageData,
  renderFinal,
  screenshotFilename,
  type Annotation,
  type PixelData,
} from './annotations';
import { contextOf, decodeText, fakeImage, gradient, installFakeCanvas, pixelsOfCanvas } from './testing/fakeCanvas';

afterEach(() => {
  document.body.innerHTML = '';
});

// One-row or small images with only the red channel of interest; alpha as given.
function image(width: number, height: number, red: (x: number, y: number) => number, alpha = 255): PixelData {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      data[i] = red(x, y);
      data[i + 3] = alpha;
    }
  }
  return { width, height, data };
}

const px = (img: PixelData, x: number, y: number) => Array.from(img.data.subarray((y * img.width + x) * 4, (y * img.width + x) * 4 + 4));
const reds = (img: PixelData, y = 0) => Array.from({ length: img.width }, (_, x) => img.data[(y * img.width + x) * 4]);

describe('rectangles', () => {
  it.each([
    [{ x: 10, y: 40 }, { x: 30, y: 5 }, { x: 10, y: 5, w: 20, h: 35 }],
    [{ x: 30, y: 5 }, { x: 10, y: 40 }, { x: 10, y: 5, w: 20, h: 35 }],
    [{ x: 7, y: 7 }, { x: 7, y: 7 }, { x: 7, y: 7, w: 0, h: 0 }],
  ])('normRect(%o, %o)', (a, b, want) => {
    expect(normRect(a, b)).toEqual(want);
  });

  it.each([
    [{ x: 90, y: 0, w: 50, h: 10 }, { x: 90, y: 0, w: 10, h: 10 }],
    [{ x: -5, y: 0, w: 20, h: 10 }, { x: 0, y: 0, w: 20, h: 10 }],
    [{ x: 10, y: -3, w: 5, h: 200 }, { x: 10, y: 0, w: 5, h: 100 }],
    [{ x: 120, y: 120, w: 5, h: 5 }, { x: 100, y: 100, w: 0, h: 0 }],
  ])('clampRect(%o) on 100 x 100', (r, want) => {
    expect(clampRect(r, 100, 100)).toEqual(want);
  });
});

describe('pixelateImageData', () => {
  it('anchors 12, 12 and 6 wide cells at the rectangle, rounds means half up and makes them opaque', () => {
    // red = x, green = y; the rectangle starts at (5, 1) so the grid is not the image's.
    const img = image(40, 14, (x) => x, 100);
    for (let y = 0; y < 14; y++) for (let x = 0; x < 40; x++) img.data[(y * 40 + x) * 4 + 1] = y;
    pixelateImageData(img, { x: 5, y: 1, w: 30, h: 12 }, 12);

    // Column means 10.5, 22.5, 31.5 and row mean 6.5 all round upward.
    for (const [xs, red] of [[[5, 16], 11], [[17, 28], 23], [[29, 34], 32]] as const) {
      for (const x of xs) for (const y of [1, 12]) expect(px(img, x, y)).toEqual([red, 7, 0, 255]);
    }
    // Outside the rectangle nothing changes.
    expect(px(img, 4, 5)).toEqual([4, 5, 0, 100]);
    expect(px(img, 35, 5)).toEqual([35, 5, 0, 100]);
    expect(px(img, 10, 0)).toEqual([10, 0, 0, 100]);
    expect(px(img, 10, 13)).toEqual([10, 13, 0, 100]);
  });

  it('ends with a block below one pixel', () => {
    const img = image(3, 1, (x) => x * 10);
    pixelateImageData(img, { x: 0, y: 0, w: 3, h: 1 }, 0);
    expect(reds(img)).toEqual([0, 10, 20]);
  });
});

describe('blurImageData', () => {
  it('with radius 0 leaves every pixel as it was', () => {
    const img = image(5, 3, (x, y) => x * 40 + y);
    const before = new Uint8ClampedArray(img.data);
    blurImageData(img, { x: 0, y: 0, w: 5, h: 3 }, 0);
    expect(img.data).toEqual(before);
  });

  it('repeats the edge pixel past the end of a row instead of reading outside', () => {
    // Windows of 3: {0,0,0} {0,0,0} {0,0,90} {0,90,90}.
    const img = image(6, 1, (x) => [255, 0, 0, 0, 90, 255][x]!);
    blurImageData(img, { x: 1, y: 0, w: 4, h: 1 }, 1);
    expect(reds(img)).toEqual([255, 0, 0, 30, 60, 255]);
  });

  it('blurs both ways from the rectangle alone, rounding the vertical means', () => {
    // Inside 2 x 2: 0 30 / 60 90, surrounded by 200. Horizontal: 10 20 / 70 80; vertical: 30 40 / 50 60.
    const inside: Record<string, number> = { '1,1': 0, '2,1': 30, '1,2': 60, '2,2': 90 };
    const img = image(4, 4, (x, y) => inside[`${x},${y}`] ?? 200);
    blurImageData(img, { x: 1, y: 1, w: 2, h: 2 }, 1);
    expect([reds(img, 0), reds(img, 1), reds(img, 2), reds(img, 3)]).toEqual([
      [200, 200, 200, 200],
      [200, 30, 40, 200],
      [200, 50, 60, 200],
      [200, 200, 200, 200],
    ]);
  });

  it('leaves alpha alone and ignores an empty rectangle', () => {
    const img = image(3, 1, (x) => x * 100, 77);
    blurImageData(img, { x: 5, y: 0, w: 4, h: 1 }, 2);
    expect(reds(img)).toEqual([0, 100, 200]);
    blurImageData(img, { x: 0, y: 0, w: 3, h: 1 }, 1);
    expect(px(img, 1, 0)[3]).toBe(77);
  });
});

describe('drawAnnotation', () => {
  function draw(a: Annotation, s?: number) {
    installFakeCanvas();
    const canvas = document.createElement('canvas');
    const ctx = contextOf(canvas);
    drawAnnotation(ctx as unknown as CanvasRenderingContext2D, a, s);
    return ctx;
  }

  it('draws an arrow at scale 2 with a 6 wide shaft ending 16.8 before the tip and a 28 long head', () => {
    const ctx = draw({ type: 'arrow', from: { x: 0, y: 0 }, to: { x: 100, y: 0 }, color: '#30a46c' }, 2);
    const ops = ctx.calls.filter((c) => c.op !== 'save' && c.op !== 'restore' && c.op !== 'beginPath');
    expect(ops.map((c) => c.op)).toEqual(['moveTo', 'lineTo', 'stroke', 'moveTo', 'lineTo', 'lineTo', 'closePath', 'fill']);
    expect(ops[1]!.args[0]).toBeCloseTo(83.2, 9);
    expect(ops[2]).toMatchObject({ lineWidth: 6, strokeStyle: '#30a46c' });
    const head = [ops[3], ops[4], ops[5]].map((c) => c!.args as number[]);
    const back = 100 - 28 * Math.cos(Math.PI / 6);
    for (const [got, want] of head.map((p, i) => [p, [[100, 0], [back, 14], [back, -14]][i]!] as const)) {
      expect(got[0]).toBeCloseTo(want[0]!, 9);
      expect(got[1]).toBeCloseTo(want[1]!, 9);
    }
    expect(ops[7]).toMatchObject({ fillStyle: '#30a46c' });
    expect(ctx.calls.some((c) => c.op === 'stroke' && c.args.length > 0)).toBe(false);
  });

  it('draws nothing for a one-point pen, and a line for a flat rectangle', () => {
    const pen = draw({ type: 'pen', points: [{ x: 3, y: 3 }], color: '#e5484d' });
    expect(pen.calls.filter((c) => c.op === 'stroke')).toEqual([]);
    const flat = draw({ type: 'rect', from: { x: 30, y: 5 }, to: { x: 10, y: 5 }, color: '#e5484d' });
    expect(flat.calls.find((c) => c.op === 'strokeRect')).toMatchObject({ args: [10, 5, 20, 0], lineWidth: 3 });
  });

  it('scales text and marker sizes and puts the marker number one pixel low', () => {
    const text = draw({ type: 'text', at: { x: 4, y: 30 }, text: 'Selam', color: '#ffd60a', size: 20 }, 2);
    expect(text.calls.filter((c) => c.op.endsWith('Text'))).toMatchObject([
      { op: 'strokeText', args: ['Selam', 4, 30], strokeStyle: 'rgba(0,0,0,0.6)', lineWidth: 6, font: '600 40px ui-sans-serif, system-ui, sans-serif' },
      { op: 'fillText', args: ['Selam', 4, 30], fillStyle: '#ffd60a' },
    ]);
    const marker = draw({ type: 'marker', at: { x: 50, y: 50 }, n: 3, color: '#3b6fd6' }, 2);
    expect(marker.calls.find((c) => c.op === 'arc')!.args.slice(0, 3)).toEqual([50, 50, 26]);
    expect(marker.calls.find((c) => c.op === 'fillText')).toMatchObject({
      args: ['3', 50, 51],
      fillStyle: '#fff',
      font: '700 28px ui-sans-serif, system-ui, sans-serif',
    });
  });

  it('leaves the context settings as they were', () => {
    const ctx = draw({ type: 'marker', at: { x: 5, y: 5 }, n: 1, color: '#3b6fd6' }, 3);
    expect([ctx.fillStyle, ctx.lineWidth, ctx.font, ctx.textAlign, ctx.lineCap]).toEqual(['#000000', 1, '10px sans-serif', 'start', 'butt']);
  });
});

describe('renderFinal', () => {
  const sourceOf = (p: PixelData) => fakeImage(p);

  it('applies pixel effects with one read and one write, before every shape', () => {
    installFakeCanvas();
    const list: Annotation[] = [
      { type: 'rect', from: { x: 2, y: 2 }, to: { x: 20, y: 10 }, color: '#e5484d' },
      { type: 'blur', from: { x: 0, y: 0 }, to: { x: 30, y: 12 }, radius: 8 },
      { type: 'pixelate', from: { x: 0, y: 0 }, to: { x: 12, y: 12 }, block: 12 },
    ];
    const out = renderFinal(sourceOf(gradient(30, 12)), list);
    const ops = contextOf(out).calls.map((c) => c.op);
    expect([out.width, out.height]).toEqual([30, 12]);
    expect(ops.filter((o) => o === 'getImageData' || o === 'putImageData')).toEqual(['getImageData', 'putImageData']);
    expect(ops.indexOf('putImageData')).toBeLessThan(ops.indexOf('strokeRect'));
  });

  it('touches no pixel data without an effect', () => {
    installFakeCanvas();
    const out = renderFinal(sourceOf(gradient(8, 8)), [{ type: 'pen', points: [{ x: 1, y: 1 }, { x: 5, y: 5 }], color: '#e5484d' }]);
    expect(contextOf(out).calls.some((c) => c.op === 'getImageData')).toBe(false);
    expect(pixelsOfCanvas(out).data).toEqual(gradient(8, 8).data);
  });

  it('at scale 1.5 pixelates in blocks of 18 and blurs with radius 12', () => {
    installFakeCanvas();
    const pix = renderFinal(sourceOf(gradient(40, 1)), [{ type: 'pixelate', from: { x: 0, y: 0 }, to: { x: 40, y: 1 }, block: 12 }], 1.5);
    // Block 18: columns 0-17 mean 8.5, 18-35 mean 26.5, 36-39 mean 37.5.
    expect(reds(pixelsOfCanvas(pix))).toEqual([...Array(18).fill(9), ...Array(18).fill(27), ...Array(4).fill(38)]);

    const spike = image(40, 1, (x) => (x === 20 ? 250 : 0));
    const blur = renderFinal(sourceOf(spike), [{ type: 'blur', from: { x: 0, y: 0 }, to: { x: 40, y: 1 }, radius: 8 }], 1.5);
    const r = reds(pixelsOfCanvas(blur));
    // 250 / 25 reaches exactly 12 columns either side of the spike.
    expect(r.map((v, x) => (v ? x : -1)).filter((x) => x >= 0)).toEqual(Array.from({ length: 25 }, (_, i) => i + 8));
    expect(r[20]).toBe(10);
  });
});

describe('canvasToBytes', () => {
  it.each([
    ['jpg', 'image/jpeg', 'jpg'],
    ['png', 'image/png', 'png'],
    ['', 'image/png', 'png'],
    ['JPG', 'image/png', 'png'],
    ['jpeg', 'image/png', 'png'],
  ])('quality %j encodes as %s', async (quality, mime, ext) => {
    const { toBlob } = installFakeCanvas();
    const canvas = document.createElement('canvas');
    canvas.width = 3;
    canvas.height = 2;
    const out = await canvasToBytes(canvas, quality);
    expect([out.mime, out.ext, decodeText(out.bytes)]).toEqual([mime, ext, `${mime} 3x2`]);
    expect(toBlob.mock.calls[0]!.slice(1)).toEqual([mime, 0.9]);
  });

  it('rejects when the encoder produces nothing', async () => {
    installFakeCanvas({ encoderFails: true });
    await expect(canvasToBytes(document.createElement('canvas'), 'png')).rejects.toThrow('Görüntü kodlanamadı');
  });
});

describe('screenshotFilename', () => {
  it.each([
    [new Date(2024, 0, 5, 0, 0, 0, 999), 'png', 'ekran-20240105-000000.png'],
    [new Date(2023, 11, 31, 23, 59, 59), 'jpg', 'ekran-20231231-235959.jpg'],
    [new Date(2025, 8, 9, 7, 6, 5), 'png', 'ekran-20250909-070605.png'],
  ])('%s gives %s', (date, ext, want) => {
    expect(screenshotFilename(ext, date)).toBe(want);
  });
});
