import { useState, type MouseEvent } from 'react';
import { normRect, type Point, type Rect } from '../../annotations';
import { translate } from '../../texts';
import { CLICK_THRESHOLD } from './selectionRules';

type Drag = { start: Point; current: Point };

const toPhysical = (p: Point, scale: number): Point => ({ x: Math.round(p.x * scale), y: Math.round(p.y * scale) });

// Corners are converted one by one, so the final size may differ by a pixel from the live label.
export function selectionFromDrag(start: Point, end: Point, scale: number): Rect | null {
  const box = normRect(start, end);
  if (box.w < CLICK_THRESHOLD || box.h < CLICK_THRESHOLD) return null;
  return normRect(toPhysical(box, scale), toPhysical({ x: box.x + box.w, y: box.y + box.h }, scale));
}

const clientPoint = (e: MouseEvent): Point => ({ x: e.clientX, y: e.clientY });

// The frozen picture and its dim are painted natively under this transparent page. A drag of
// the page's own (the native side then paints the picture alone) darkens the outside of its box
// twice, as the native drag does, and leaves its inside clear.
export function SelectionLayer({ scale, onSelect }: { scale: number; onSelect(sel: Rect): void }) {
  const [drag, setDrag] = useState<Drag | null>(null);

  const release = (e: MouseEvent) => {
    if (!drag) return;
    setDrag(null);
    const selection = selectionFromDrag(drag.start, clientPoint(e), scale);
    if (selection) onSelect(selection);
  };

  return (
    <div
      className="absolute inset-0 cursor-crosshair select-none overflow-hidden"
      data-testid="selection-layer"
      onMouseDown={(e) => setDrag({ start: clientPoint(e), current: clientPoint(e) })}
      onMouseMove={(e) => drag && setDrag({ ...drag, current: clientPoint(e) })}
      onMouseUp={release}
    >
      {drag ? (
        <LiveBox box={normRect(drag.start, drag.current)} scale={scale} />
      ) : (
        <Hint />
      )}
    </div>
  );
}

// Two shadows, the dim and the second darkening, blend exactly as two stacked layers would.
const OUTSIDE = '0 0 0 9999px rgba(0,0,0,0.45), 0 0 0 9999px rgba(0,0,0,0.45)';

export function LiveBox({ box, scale }: { box: Rect; scale: number }) {
  return (
    <>
      <div
        data-testid="live-box"
        className="absolute box-border border border-white"
        style={{
          // The white edge lies just outside the box, where the editor frames its region.
          left: box.x - 1,
          top: box.y - 1,
          width: box.w + 2,
          height: box.h + 2,
          boxShadow: OUTSIDE,
        }}
      />
      <div
        data-testid="size-label"
        className="absolute rounded bg-black/80 px-1.5 py-0.5 font-mono text-sm whitespace-nowrap text-white"
        style={{ left: box.x, top: Math.max(4, box.y - 24) }}
      >
        {translate('overlay.size', { w: Math.round(box.w * scale), h: Math.round(box.h * scale) })}
      </div>
    </>
  );
}

function Hint() {
  return (
    <div className="pointer-events-none absolute top-6 left-1/2 -translate-x-1/2 rounded-full bg-black/70 px-3 py-1 text-sm whitespace-nowrap text-white">
      {translate('overlay.hint')}
    </div>
  );
}
