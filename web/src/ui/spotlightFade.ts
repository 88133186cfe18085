// A glow that holds, then fades out on animation frames: the setter gets 1 at
// once and ends with 0. The returned function cancels without another call.

export function spotlightFade(set: (intensity: number) => void, holdMs = 1_000, fadeMs = 400, done?: () => void): () => void {
  let cancelled = false;
  let frame: number | null = null;
  set(1);
  const timer = setTimeout(() => {
    const t0 = performance.now();
    const step = (now: number) => {
      if (cancelled) return;
      const p = Math.min(1, (now - t0) / fadeMs);
      const eased = 1 - (1 - p) * (1 - p);
      set(1 - eased);
      if (p < 1) frame = requestAnimationFrame(step);
      else {
        set(0);
        done?.();
      }
    };
    frame = requestAnimationFrame(step);
  }, holdMs);
  return () => {
    cancelled = true;
    clearTimeout(timer);
    if (frame != null) cancelAnimationFrame(frame);
  };
}
