// How much of the rows' relay (see useRowRelay) one frame takes. A bar
// placed anew costs the browser far more than the script that places it
// (its style, layout and paint), and every frame that moves a bar pays a
// share besides for laying the page's layers out again; so the relay reads
// what its last frame cost, script and drawing together, and sizes the next
// slice to keep well inside a frame.

/** The part of a frame (ms) the relay's slice may take, its drawing included. */
export const RELAY_FRAME_MS = 8;

/** How many bars a slice may draw anew: where it starts, and its bounds. */
export const SLICE_BARS = { start: 24, least: 4, most: 192 } as const;

/**
 * The bars the next slice may draw, from those the last one could and what
 * that slice's frame cost (null when it drew nothing or was not measured):
 * as many fewer as it went over, a few more when it kept well inside.
 */
export function nextSliceBars(bars: number, frameMs: number | null): number {
  if (frameMs == null || !(frameMs > 0)) return bars;
  let next = bars;
  if (frameMs > RELAY_FRAME_MS) next = bars * Math.max(0.5, RELAY_FRAME_MS / frameMs);
  else if (frameMs < RELAY_FRAME_MS * 0.75) next = bars * 1.2;
  return Math.min(SLICE_BARS.most, Math.max(SLICE_BARS.least, next));
}

/**
 * How long after a turn of the wheel the rows wait to take a new scale: the
 * frame that reads the wheel and the one that draws the zoom are full
 * already, and a row laid in them would make them late.
 */
export const WHEEL_QUIET_MS = 34;

export const wheelQuiet = (now: number, lastWheelAt: number | null) => lastWheelAt == null || now - lastWheelAt >= WHEEL_QUIET_MS;

/** The two ends of a message channel, as far as the meter uses them. */
export interface MeterChannel {
  port1: { onmessage: ((ev: MessageEvent) => void) | null; close(): void };
  port2: { postMessage(message: null): void; close(): void };
}

/**
 * Measures a frame's cost from a slice's start to the end of the drawing
 * that follows it: a message posted in the slice runs once the browser has
 * drawn the frame.
 */
export class FrameCostMeter {
  private started: number | null = null;
  private cost: number | null = null;

  constructor(
    private readonly now: () => number = () => performance.now(),
    private readonly channel: MeterChannel = new MessageChannel(),
  ) {
    this.channel.port1.onmessage = () => {
      if (this.started != null) this.cost = this.now() - this.started;
      this.started = null;
    };
  }

  /** A slice that drew began at `at`; its frame's cost is read once drawn. */
  drewFrom(at: number): void {
    this.started = at;
    this.cost = null;
    this.channel.port2.postMessage(null);
  }

  /** The cost of the last measured frame, once (null if none since). */
  take(): number | null {
    const c = this.cost;
    this.cost = null;
    return c;
  }

  close(): void {
    this.channel.port1.close();
    this.channel.port2.close();
  }
}
