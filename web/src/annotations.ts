// Turns a cropped screenshot plus annotations into the final image. Every coordinate here is a
// physical pixel of the crop; `s` (monitor scale) sizes strokes, fonts and effects so they look
// the same on screen at any scaling.

import type { Settings } from './records';

export const COLORS = ['#e5484d', '#3b6fd6', '#30a46c', '#ffd60a'] as const;
export type Color = (typeof COLORS)[number];

export const PIXELATE_BLOCK = 12;
export const BLUR_RADIUS = 8;

export type Point = { x: number; y: number };
export type Rect = { x: number; y: number; w: number; h: number };
export type PixelData = { width: number; height: number; data: Uint8ClampedArray };

export type Annotation =
  | { type: 'arrow'; from: Point; to: Point; color: string }
  | { type: 'rect'; from: Point; to: Point; color: string }
  | { type: 'pen'; points: Point[]; color: string }
  | { type: 'text'; at: Point; text: string; color: string; size: number }
  | { type: 'marker'; at: Point; n: number; color: string }
  | { type: 'pixelate'; from: Point; to: Point; block: number }
  | { type: 'blur'; from: Point; to: Point; radius: number };

// The settings' image format, any stored text included (everything but "jpg" encodes PNG).
export type Quality = Settings['quality'];
export type Encoded = { bytes: Uint8Array; mime: string; ext: 'png' | 'jpg' };

// The part of the 2D context that the shapes use; a real CanvasRenderingContext2D fits it.
export type DrawContext = Pick<
  CanvasRenderingContext2D,
  | 'save'
  | 'restore'
  | 'beginPath'
  | 'moveTo'
  | 'lineTo'
  | 'closePath'
  | 'stroke'
  | 'fill'
  | 'strokeRect'
  | 'arc'
  | 'fillText'
  | 'strokeText'
  | 'strokeStyle'
  | 'fillStyle'
  | 'lineWidth'
  | 'lineCap'
  | 'lineJoin'
  | 'font'
  | 'textAlign'
  | 'textBaseline'
>;

const FONT_FAMILY = 'ui-sans-serif, system-ui, sans-serif';
const ENCODE_FAILED = 'Görüntü kodlanamadı';

export function normRect(a: Point, b: Point): Rect {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(a.x - b.x), h: Math.abs(a.y - b.y) };
}

function limit(v: number, lo: number, hi: number): number {
  return Math.min(Math.max(v, lo), hi);
}

// A rectangle that starts left of or above the image is moved to the edge, not shortened.
export function clampRect(r: Rect, width: number, height: number): Rect {
  const x = limit(r.x, 0, width);
  const y = limit(r.y, 0, height);
  return { x, y, w: Math.min(r.w, width - x), h: Math.min(r.h, height - y) };
}

export function pixelateImageData(img: PixelData, rect: Rect, block = PIXELATE_BLOCK): void {
  const r = clampRect(rect, img.width, img.height);
  // A block below one pixel would never finish the grid.
  const size = Math.max(1, Math.round(block));
  const d = img.data;
  const x1 = r.x + r.w;
  const y1 = r.y + r.h;
  for (let cy = r.y; cy < y1; cy += size) {
    const cyEnd = Math.min(cy + size, y1);
    for (let cx = r.x; cx < x1; cx += size) {
      const cxEnd = Math.min(cx + size, x1);
      let red = 0;
      let green = 0;
      let blue = 0;
      for (let y = cy; y < cyEnd; y++) {
        for (let x = cx; x < cxEnd; x++) {
          const i = (y * img.width + x) * 4;
          red += d[i]!;
          green += d[i + 1]!;
          blue += d[i + 2]!;
        }
      }
      const count = (cxEnd - cx) * (cyEnd - cy);
      // Explicit rounding: a clamped array would round halves to even.
      const mr = Math.round(red / count);
      const mg = Math.round(green / count);
      const mb = Math.round(blue / count);
      for (let y = cy; y < cyEnd; y++) {
        for (let x = cx; x < cxEnd; x++) {
          const i = (y * img.width + x) * 4;
          d[i] = mr;
          d[i + 1] = mg;
          d[i + 2] = mb;
          d[i + 3] = 255;
        }
      }
    }
  }
}

// Separable box blur, one pass each way. Positions past the rectangle's edge repeat its edge
// pixel, so nothing outside the rectangle leaks in. Running sums give the same values as summing
// each window afresh: the buffer's float32 values add up exactly in float64 at these magnitudes.
export function blurImageData(img: PixelData, rect: Rect, radius = BLUR_RADIUS): void {
  const r = clampRect(rect, img.width, img.height);
  if (r.w <= 0 || r.h <= 0) return;
  const rad = Math.max(0, Math.round(radius));
  const span = 2 * rad + 1;
  const { w, h } = r;
  const d = img.data;
  const stride = img.width;
  const buf = new Float32Array(w * h * 3);

  for (let row = 0; row < h; row++) {
    const base = ((r.y + row) * stride + r.x) * 4;
    const at = (col: number) => base + limit(col, 0, w - 1) * 4;
    for (let c = 0; c < 3; c++) {
      let sum = 0;
      for (let k = -rad; k <= rad; k++) sum += d[at(k) + c]!;
      for (let col = 0; col < w; col++) {
        buf[(row * w + col) * 3 + c] = sum / span;
        sum += d[at(col + rad + 1) + c]! - d[at(col - rad) + c]!;
      }
    }
  }

  for (let col = 0; col < w; col++) {
    const at = (row: number) => (limit(row, 0, h - 1) * w + col) * 3;
    for (let c = 0; c < 3; c++) {
      let sum = 0;
      for (let k = -rad; k <= rad; k++) sum += buf[at(k) + c]!;
      for (let row = 0; row < h; row++) {
        d[((r.y + row) * stride + r.x + col) * 4 + c] = Math.round(sum / span);
        sum += buf[at(row + rad + 1) + c]! - buf[at(row - rad) + c]!;
      }
    }
  }
}

function drawArrow(ctx: DrawContext, from: Point, to: Point, s: number): void {
  const theta = Math.atan2(to.y - from.y, to.x - from.x);
  const head = 14 * s;
  ctx.beginPath();
  ctx.moveTo(from.x, from.y);
  ctx.lineTo(to.x - Math.cos(theta) * 0.6 * head, to.y - Math.sin(theta) * 0.6 * head);
  ctx.stroke();
  const wing = Math.PI / 6;
  ctx.beginPath();
  ctx.moveTo(to.x, to.y);
  ctx.lineTo(to.x - head * Math.cos(theta - wing), to.y - head * Math.sin(theta - wing));
  ctx.lineTo(to.x - head * Math.cos(theta + wing), to.y - head * Math.sin(theta + wing));
  ctx.closePath();
  ctx.fill();
}

export function drawAnnotation(ctx: DrawContext, a: Annotation, s = 1): void {
  if (a.type === 'pixelate' || a.type === 'blur') return;
  ctx.save();
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  ctx.lineWidth = 3 * s;
  switch (a.type) {
    case 'rect': {
      const r = normRect(a.from, a.to);
      ctx.strokeStyle = a.color;
      ctx.strokeRect(r.x, r.y, r.w, r.h);
      break;
    }
    case 'arrow':
      ctx.strokeStyle = a.color;
      ctx.fillStyle = a.color;
      drawArrow(ctx, a.from, a.to, s);
      break;
    case 'pen': {
      const [first, ...rest] = a.points;
      if (!first || rest.length === 0) break;
      ctx.strokeStyle = a.color;
      ctx.beginPath();
      ctx.moveTo(first.x, first.y);
      for (const p of rest) ctx.lineTo(p.x, p.y);
      ctx.stroke();
      break;
    }
    case 'text':
      ctx.font = `600 ${a.size * s}px ${FONT_FAMILY}`;
      ctx.strokeStyle = 'rgba(0,0,0,0.6)';
      ctx.strokeText(a.text, a.at.x, a.at.y);
      ctx.fillStyle = a.color;
      ctx.fillText(a.text, a.at.x, a.at.y);
      break;
    case 'marker':
      ctx.fillStyle = a.color;
      ctx.beginPath();
      ctx.arc(a.at.x, a.at.y, 13 * s, 0, Math.PI * 2);
      ctx.fill();
      ctx.fillStyle = '#fff';
      ctx.font = `700 ${14 * s}px ${FONT_FAMILY}`;
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillText(String(a.n), a.at.x, a.at.y + 1);
      break;
  }
  ctx.restore();
}

function context2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('2D canvas is not available');
  return ctx;
}

type Source = CanvasImageSource & { width: number; height: number };

// Pixel effects first, on the screenshot's own pixels, then every shape on top of them.
export function renderFinal(source: Source, list: readonly Annotation[], s = 1): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = source.width;
  canvas.height = source.height;
  const ctx = context2d(canvas);
  ctx.drawImage(source, 0, 0);
  const effects = list.filter((a) => a.type === 'pixelate' || a.type === 'blur');
  if (effects.length > 0) {
    const img = ctx.getImageData(0, 0, canvas.width, canvas.height);
    for (const e of effects) {
      const r = normRect(e.from, e.to);
      if (e.type === 'pixelate') pixelateImageData(img, r, Math.round(e.block * s));
      else blurImageData(img, r, Math.round(e.radius * s));
    }
    ctx.putImageData(img, 0, 0);
  }
  for (const a of list) drawAnnotation(ctx, a, s);
  return canvas;
}

export function canvasToBytes(canvas: HTMLCanvasElement, quality: Quality): Promise<Encoded> {
  const jpg = quality === 'jpg';
  const mime = jpg ? 'image/jpeg' : 'image/png';
  const ext = jpg ? 'jpg' : 'png';
  return new Promise<Blob | null>((resolve) => {
    try {
      canvas.toBlob(resolve, mime, 0.9);
    } catch {
      // A canvas the encoder refuses counts as one that produced nothing.
      resolve(null);
    }
  }).then(async (blob) => {
    if (!blob || blob.size === 0) throw new Error(ENCODE_FAILED);
    return { bytes: new Uint8Array(await blob.arrayBuffer()), mime, ext };
  });
}

const two = (n: number) => String(n).padStart(2, '0');

export function screenshotFilename(ext: string, date: Date = new Date()): string {
  const day = `${String(date.getFullYear()).padStart(4, '0')}${two(date.getMonth() + 1)}${two(date.getDate())}`;
  const time = `${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}`;
  return `ekran-${day}-${time}.${ext}`;
}
