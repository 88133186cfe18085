// The comment the viewer just posted: once it arrives in the list it is
// scrolled into view and glows for a moment. Comments that arrive otherwise
// (another person's, an echo) do not glow.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { SlotComment } from "../transport/records";
import { spotlightFade } from "../ui/spotlightFade";

export function useCommentGlow(slotId: string, comments: SlotComment[]) {
  const [glow, setGlow] = useState<{ id: string; intensity: number } | null>(null);
  const seen = useRef<Set<string>>(new Set(comments.map((c) => c.id)));
  const justPosted = useRef(false);
  const glowCancel = useRef<(() => void) | null>(null);

  useEffect(() => {
    glowCancel.current?.();
    justPosted.current = false;
    setGlow(null);
    seen.current = new Set(comments.map((c) => c.id));
    // Only a change of slot resets the glow.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [slotId]);

  useLayoutEffect(() => {
    const ids = comments.map((c) => c.id);
    const fresh = ids.find((id) => !seen.current.has(id));
    seen.current = new Set(ids);
    if (!justPosted.current || !fresh) return;
    justPosted.current = false;
    requestAnimationFrame(() => {
      [...document.querySelectorAll<HTMLElement>("[data-comment-id]")].find((el) => el.dataset.commentId === fresh)?.scrollIntoView({ block: "nearest", behavior: "smooth" });
      glowCancel.current?.();
      glowCancel.current = spotlightFade((i) => setGlow({ id: fresh, intensity: i }));
    });
  }, [comments]);
  useEffect(() => () => glowCancel.current?.(), []);

  /** The next comment to arrive is the one just posted. */
  const posted = () => {
    justPosted.current = true;
  };
  return { glow, posted };
}
