import { vi } from 'vitest';
import type { PixelData } from '../annotations';

// happy-dom has no 2D canvas. This stands in for one: each canvas gets a context that keeps an
// RGBA pixel block (drawImage, getImageData and putImageData work on it) and records every
// other drawing call with the styles in force at that moment.

export type DrawCall = {
  op: string;
  args: unknown[];
  strokeStyle: string;
  fillStyle: string;
  lineWidth: number;
  font: string;
};

const pixelsOf = new WeakMap<object, PixelData>();

function blank(width: number, height: number): PixelData {
  return { width, height, data: new Uint8ClampedArray(width * height * 4) };
}

// An image element that decodes to the given pixels.
export function fakeImage(pixels: PixelData, src = 'blob:fake'): HTMLImageElement {
  const img = document.createElement('img');
  img.setAttribute('src', src);
  Object.defineProperty(img, 'naturalWidth', { value: pixels.width });
  Object.defineProperty(img, 'naturalHeight', { value: pixels.height });
  Object.defineProperty(img, 'width', { value: pixels.width });
  Object.defineProperty(img, 'height', { value: pixels.height });
  pixelsOf.set(img, pixels);
  return img;
}

// Pixel data in which every pixel tells where it came from: red = x, green = y.
// Made once per size and handed out as copies: filling a screen's worth of pixels in a loop
// took seconds across a test's many renders.
const gradients = new Map<string, PixelData>();
export function gradient(width: number, height: number): PixelData {
  const key = `${width}x${height}`;
  let made = gradients.get(key);
  if (!made) {
    made = fillGradient(width, height);
    gradients.set(key, made);
  }
  return { width, height, data: made.data.slice() };
}
function fillGradient(width: number, height: number): PixelData {
  const p = blank(width, height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      p.data[i] = x;
      p.data[i + 1] = y;
      p.data[i + 2] = 7;
      p.data[i + 3] = 255;
    }
  }
  return p;
}

class FakeContext {
  strokeStyle = '#000000';
  fillStyle = '#000000';
  lineWidth = 1;
  lineCap = 'butt';
  lineJoin = 'miter';
  font = '10px sans-serif';
  textAlign = 'start';
  textBaseline = 'alphabetic';
  calls: DrawCall[] = [];
  private stack: Array<Record<string, unknown>> = [];

  constructor(readonly canvas: HTMLCanvasElement) {}

  get pixels(): PixelData {
    let p = pixelsOf.get(this.canvas);
    if (!p || p.width !== this.canvas.width || p.height !== this.canvas.height) {
      p = blank(this.canvas.width, this.canvas.height);
      pixelsOf.set(this.canvas, p);
    }
    return p;
  }

  private record(op: string, args: unknown[]) {
    const { strokeStyle, fillStyle, lineWidth, font } = this;
    this.calls.push({ op, args, strokeStyle, fillStyle, lineWidth, font });
  }

  save() {
    const { strokeStyle, fillStyle, lineWidth, lineCap, lineJoin, font, textAlign, textBaseline } = this;
    this.stack.push({ strokeStyle, fillStyle, lineWidth, lineCap, lineJoin, font, textAlign, textBaseline });
    this.record('save', []);
  }

  restore() {
    Object.assign(this, this.stack.pop() ?? {});
    this.record('restore', []);
  }

  drawImage(source: object, ...n: number[]) {
    this.record('drawImage', [source, ...n]);
    const from = source instanceof HTMLCanvasElement ? contextOf(source).pixels : pixelsOf.get(source);
    if (!from) return;
    const [sx, sy, sw, sh, dx, dy] = n.length >= 8 ? n : [0, 0, from.width, from.height, n[0]!, n[1]!];
    const to = this.pixels;
    // A row at a time, clipped to the target: a pixel at a time made large previews slow.
    const x0 = Math.max(0, -dx!);
    const x1 = Math.min(sw!, to.width - dx!);
    if (x1 <= x0) return;
    for (let y = Math.max(0, -dy!); y < sh! && dy! + y < to.height; y++) {
      const si = ((sy! + y) * from.width + sx! + x0) * 4;
      to.data.set(from.data.subarray(si, si + (x1 - x0) * 4), ((dy! + y) * to.width + dx! + x0) * 4);
    }
  }

  getImageData(x: number, y: number, w: number, h: number): PixelData {
    this.record('getImageData', [x, y, w, h]);
    const p = this.pixels;
    if (x !== 0 || y !== 0 || w !== p.width || h !== p.height) throw new Error('fake reads whole canvases only');
    return { width: w, height: h, data: new Uint8ClampedArray(p.data) };
  }

  putImageData(img: PixelData, x: number, y: number) {
    this.record('putImageData', [x, y]);
    this.pixels.data.set(img.data);
  }
}

for (const op of ['beginPath', 'moveTo', 'lineTo', 'closePath', 'stroke', 'fill', 'strokeRect', 'arc', 'fillText', 'strokeText', 'clearRect']) {
  (FakeContext.prototype as unknown as Record<string, unknown>)[op] = function (this: FakeContext, ...args: unknown[]) {
    (this as unknown as { record(op: string, args: unknown[]): void }).record(op, args);
  };
}

const contexts = new WeakMap<HTMLCanvasElement, FakeContext>();

export function contextOf(canvas: HTMLCanvasElement): FakeContext {
  let ctx = contexts.get(canvas);
  if (!ctx) {
    ctx = new FakeContext(canvas);
    contexts.set(canvas, ctx);
  }
  return ctx;
}

export function pixelsOfCanvas(canvas: HTMLCanvasElement): PixelData {
  return contextOf(canvas).pixels;
}

// Encoded "files" are the text "<mime> <width>x<height>", so a test can tell what was encoded.
export function installFakeCanvas(opts: { encoderFails?: boolean } = {}) {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    return contextOf(this) as unknown as RenderingContext;
  } as HTMLCanvasElement['getContext']);
  const toBlob = vi
    .spyOn(HTMLCanvasElement.prototype, 'toBlob')
    .mockImplementation(function (this: HTMLCanvasElement, callback: BlobCallback, type?: string) {
      const blob = opts.encoderFails ? null : new Blob([`${type} ${this.width}x${this.height}`], { type });
      queueMicrotask(() => callback(blob));
    });
  return { toBlob };
}

export function decodeText(bytes: Uint8Array): string {
  return new TextDecoder().decode(bytes);
}
