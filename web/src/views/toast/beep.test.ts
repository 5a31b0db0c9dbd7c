import { describe, expect, it, vi } from 'vitest';
import { playBeep } from './beep';

function fakeAudio(currentTime = 5) {
  const events: unknown[][] = [];
  const osc = {
    type: '',
    frequency: { value: 0 },
    onended: null as null | (() => void),
    connect: vi.fn(),
    start: vi.fn(),
    stop: vi.fn(),
  };
  const param = {
    setValueAtTime: (...a: number[]) => events.push(['set', ...a]),
    exponentialRampToValueAtTime: (...a: number[]) => events.push(['ramp', ...a]),
  };
  const gain = { gain: param, connect: vi.fn() };
  const ctx = {
    currentTime,
    destination: { name: 'speakers' },
    createOscillator: () => osc,
    createGain: () => gain,
    close: vi.fn(async () => {}),
  };
  return { ctx, osc, gain, events };
}

describe('playBeep', () => {
  it('plays an 880 Hz sine through the gain envelope and closes the context when done', () => {
    const { ctx, osc, gain, events } = fakeAudio(5);
    playBeep(() => ctx as unknown as AudioContext);
    expect([osc.type, osc.frequency.value]).toEqual(['sine', 880]);
    expect(osc.connect).toHaveBeenCalledWith(gain);
    expect(gain.connect).toHaveBeenCalledWith(ctx.destination);
    expect(events).toEqual([
      ['set', 0.0001, 5],
      ['ramp', 0.2, 5.01],
      ['ramp', 0.0001, 5.18],
    ]);
    expect(osc.start).toHaveBeenCalled();
    expect(osc.stop).toHaveBeenCalledWith(5.2);
    expect(ctx.close).not.toHaveBeenCalled();
    osc.onended!();
    expect(ctx.close).toHaveBeenCalledTimes(1);
  });

  it('stays silent when there is no audio', () => {
    expect(() =>
      playBeep(() => {
        throw new DOMException('refused', 'NotAllowedError');
      }),
    ).not.toThrow();
  });
});
