// When a bar's handles show for a resting pointer: the pointer must stay
// near a movable end for a second (see `nearEdges` for what counts as near).

import { useEffect, useRef, useState } from "react";
import type { Edges } from "./barRules";

const REVEAL_MS = 1_000;

export interface HandleReveal {
  near: Edges;
  revealed: boolean;
  /** The pointer is now near these ends: the reveal starts, waits, or ends. */
  follow: (next: Edges) => void;
  /** The pointer has gone: nothing near, nothing revealed. */
  reset: () => void;
}

export function useHandleReveal(): HandleReveal {
  const [near, setNear] = useState<Edges>({ left: false, right: false });
  const [revealed, setRevealed] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancel = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => cancel, []);
  const follow = (next: Edges) => {
    setNear((n) => (n.left === next.left && n.right === next.right ? n : next));
    if (next.left || next.right) {
      if (!timer.current && !revealed) {
        timer.current = setTimeout(() => {
          timer.current = null;
          setRevealed(true);
        }, REVEAL_MS);
      }
    } else {
      cancel();
      setRevealed(false);
    }
  };
  const reset = () => {
    cancel();
    setRevealed(false);
    setNear({ left: false, right: false });
  };
  return { near, revealed, follow, reset };
}
