// Whether a person is working on the slot in front of them: five minutes of
// counted attention on one of their own not-yet-started slots. Attention is
// real time that passes while the page is visible and has the keyboard
// focus, measured between polls. Pure: the prompt feeds it the clock.

import type { Slot } from "../../transport/records";
import { isOffline } from "../layout/slotPredicates";

export const POLL_MS = 5_000;
export const ATTENTION_MS = 300_000;

/** Whether the question may be asked about this slot for this person. */
export function isAskable(slot: Slot | null, me: string | null): slot is Slot {
  if (!slot || !me) return false;
  if (slot.assigneeId !== me) return false;
  if (slot.status !== "pending" && slot.status !== "return") return false;
  return !isOffline(slot);
}

export interface Watch {
  slotId: string;
  title: string;
  /** Zoned ms at which the slot came into view: where "Yes" starts it. */
  openedAt: number;
  attention: number;
  /** Real ms of the last poll. */
  last: number;
}

export function startWatch(slot: Slot, openedAt: number, realNow: number): Watch {
  return { slotId: slot.id, title: slot.title, openedAt, attention: 0, last: realNow };
}

/** One poll: the time since the last one counts when the person was attentive. */
export function poll(watch: Watch, realNow: number, attentive: boolean): Watch {
  const passed = Math.max(0, realNow - watch.last);
  return { ...watch, attention: watch.attention + (attentive ? passed : 0), last: realNow };
}

export const attentionReached = (watch: Watch) => watch.attention >= ATTENTION_MS;

export function questionTitle(title: string): string {
  return `Are you working on ${title === "" ? "this task" : title}?`;
}
