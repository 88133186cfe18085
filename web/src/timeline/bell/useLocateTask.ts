// Bringing a feed item's task into view: the chosen piece's middle to the
// track's centre, its row scrolled into sight, the piece glowing and the
// task in the spotlight for two seconds (the other bars dim meanwhile). A
// slot that an edit laid out of sight (a task started, which moves to now)
// is followed the same way.

import { useCallback, useEffect, useRef, type RefObject } from "react";
import type { Slot, UpdateItem, UpdateRef } from "../../transport/records";
import { effectiveLength, startOf, taskIdOf } from "../layout/slotPredicates";
import type { BarViewStore } from "../store/barViewStore";
import type { TimelineIndex } from "../view/rowIndex";
import { pieceToLocate, type PiecePick } from "./feedItems";

const LOCATE_MS = 600;
const SPOTLIGHT_MS = 2_000;

export interface LocateDeps {
  slots: () => readonly Slot[];
  index: () => TimelineIndex | null;
  canvas: RefObject<HTMLElement | null>;
  centreOn: (t: number, ms: number) => void;
  glow: (slotId: string) => void;
  barView: BarViewStore;
  markRead: (item: UpdateItem) => void;
  /** Opens the collapsed branches above a person in the people column. */
  reveal?: (personId: string) => void;
  /** Scrolls a person's row into sight once it is drawn (after `reveal`). */
  scrollWhenDrawn?: (personId: string) => void;
  /** Whether a span of time shows on the track now. */
  inSight?: (startMs: number, endMs: number) => boolean;
}

export function useLocateTask(deps: LocateDeps) {
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const spotlightTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (spotlightTimer.current) clearTimeout(spotlightTimer.current);
    },
    [],
  );

  const bring = useCallback((piece: Slot, taskId: string) => {
    const d = depsRef.current;
    d.centreOn(startOf(piece) + effectiveLength(piece) / 2, LOCATE_MS);
    d.reveal?.(piece.assigneeId);
    const block = d.index()?.personById.get(piece.assigneeId);
    const canvas = d.canvas.current;
    if (!block) d.scrollWhenDrawn?.(piece.assigneeId);
    else if (canvas) {
      const top =
        block.top < canvas.scrollTop
          ? block.top
          : block.top + block.height > canvas.scrollTop + canvas.clientHeight
            ? block.top + block.height - canvas.clientHeight
            : null;
      if (top != null) canvas.scrollTo({ top, behavior: "smooth" });
    }
    d.glow(piece.id);
    if (spotlightTimer.current) clearTimeout(spotlightTimer.current);
    d.barView.set({ spotlightGroup: taskId });
    spotlightTimer.current = setTimeout(() => {
      spotlightTimer.current = null;
      depsRef.current.barView.set({ spotlightGroup: null });
    }, SPOTLIGHT_MS);
  }, []);

  const locate = useCallback(
    (item: UpdateItem, ref: UpdateRef, pick: PiecePick): boolean => {
      const d = depsRef.current;
      d.markRead(item);
      const piece = pieceToLocate(d.slots(), ref.slotId, pick);
      if (!piece) return false;
      bring(piece, ref.slotId);
      return true;
    },
    [bring],
  );

  /** Brings the slot into view when none of its task shows on the track (the view stays when some does). */
  const follow = useCallback(
    (slotId: string) => {
      const d = depsRef.current;
      const slots = d.slots();
      const slot = slots.find((s) => s.id === slotId);
      if (!slot) return;
      const taskId = taskIdOf(slot);
      const pieces = slots.filter((s) => taskIdOf(s) === taskId);
      if (d.inSight && pieces.some((p) => d.inSight!(startOf(p), startOf(p) + effectiveLength(p)))) return;
      bring(slot, taskId);
    },
    [bring],
  );

  return { locate, follow };
}
