// What a screen reader hears as a bar is picked up, dropped or put back.

import type { Slot } from "../../../transport/records";

/** How a bar is named aloud: an Offline as such, a slot by its title. */
export function spokenTitle(slots: readonly Slot[], id: string): string {
  const s = slots.find((x) => x.id === id);
  return s ? (s.delta ? "Offline" : s.title || "slot") : "slot";
}

export const pickedUp = (title: string) => `Picked up ${title}.`;
export const dropped = (title: string) => `Dropped ${title}.`;
export const dragCancelled = (title: string) => `Moving ${title} was cancelled.`;
