// A bar's hover: its own look, and the hovered task and Asana task it
// tells the bars' view store (which lights their bars and dims the rest).

import { useEffect, useRef, useState, type RefObject } from "react";
import type { Slot } from "../../../transport/records";
import type { BarViewStore } from "../../store/barViewStore";

export interface BarHover {
  hovered: boolean;
  /** The hover as of the latest event, ahead of the render it causes. */
  hoveredRef: RefObject<boolean>;
  enter: () => void;
  leave: () => void;
}

export function useBarHover(shared: BarViewStore, slot: Slot, task: string): BarHover {
  const [hovered, setHovered] = useState(false);
  const hoveredRef = useRef(false);
  hoveredRef.current = hovered;
  // A bar taken away while the pointer is on it (a zoom or pan moved it out
  // of the drawn window) hears no leave: its hover ends with it, or the bars
  // of its task would stay lit and the others dimmed.
  const leaveStore = useRef(() => {});
  leaveStore.current = () => shared.leaveBar(slot.asanaGid, task);
  useEffect(
    () => () => {
      if (hoveredRef.current) leaveStore.current();
    },
    [],
  );
  const enter = () => {
    hoveredRef.current = true;
    setHovered(true);
    if (slot.asanaGid) shared.setGid(slot.asanaGid);
    shared.setGroup(task);
  };
  const leave = () => {
    hoveredRef.current = false;
    setHovered(false);
    shared.leaveBar(slot.asanaGid, task);
  };
  return { hovered, hoveredRef, enter, leave };
}
