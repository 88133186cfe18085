// The glow of a slot just made: on the next frame it lights up, holds and fades.

import { useCallback, useEffect, useRef, useState } from "react";
import { spotlightFade } from "../../ui/spotlightFade";

export type CreationGlow = { slotId: string; intensity: number } | null;

export function useCreationGlow(): [CreationGlow, (slotId: string) => void] {
  const [glow, setGlow] = useState<CreationGlow>(null);
  const cancel = useRef<(() => void) | null>(null);
  useEffect(() => () => cancel.current?.(), []);
  const start = useCallback((slotId: string) => {
    cancel.current?.();
    requestAnimationFrame(() => {
      cancel.current = spotlightFade((intensity) => setGlow({ slotId, intensity }), 1_000, 400, () => setGlow(null));
    });
  }, []);
  return [glow, start];
}
