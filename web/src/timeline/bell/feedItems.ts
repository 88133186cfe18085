// What the updates bell shows of the feed: the badge and label, each entry's
// lines with the task links in them, where the panel opens, and the list
// changes the bell's actions make. No React here; the bell draws these.

import { MONTHS } from "../../clock/formats";
import type { Slot, UpdateItem, UpdateRef } from "../../transport/records";
import { relativeDayTime } from "../../theme/timeTexts";
import { startOf, taskIdOf } from "../layout/slotPredicates";

export const PANEL_WIDTH = 400;
const PANEL_GAP = 8;
const WINDOW_MARGIN = 8;

/** Which piece of a task a link brings into view. */
export type PiecePick = "first" | "last";

export function unreadCount(items: readonly UpdateItem[]): number {
  return items.reduce((n, item) => n + (item.read ? 0 : 1), 0);
}

/** The badge's text, or null when nothing is unread (no badge). */
export function badgeText(unread: number): string | null {
  if (unread <= 0) return null;
  return unread > 99 ? "99+" : String(unread);
}

/** The bell's accessible label: the full count, even past the badge's 99+. */
export function bellLabel(unread: number): string {
  return unread > 0 ? `Updates, ${unread} new` : "Updates";
}

export function kindText(kind: string): string {
  return kind === "deadline" ? "Deadline Issue" : "New task";
}

export function dotColour(kind: string): string {
  return kind === "deadline" ? "#E5484D" : "#00A49D";
}

const two = (n: number) => String(n).padStart(2, "0");

/** An item's creation time from its zoned value: "Mar 5 09:30". */
export function entryTime(createdAt: number): string {
  const d = new Date(createdAt);
  if (!Number.isFinite(createdAt)) return "";
  return `${MONTHS[d.getUTCMonth()]} ${d.getUTCDate()} ${two(d.getUTCHours())}:${two(d.getUTCMinutes())}`;
}

/** A task link inside an entry's line. */
export interface TaskLink {
  ref: UpdateRef;
  pick: PiecePick;
}

export type EntryPart = string | TaskLink;

export const linkText = (ref: UpdateRef) => (ref.title === "" ? "Untitled task" : ref.title);

/**
 * An entry's lines under its head. A deadline issue's own task and the tasks
 * pushed past their deadline lead to their last piece (where the lateness
 * shows); the others to their first.
 */
export function entryLines(item: UpdateItem, now: number): EntryPart[][] {
  const when = (text: string) => relativeDayTime(text, now);
  if (item.kind === "deadline") {
    const lines: EntryPart[][] = [
      [{ ref: item.task, pick: "last" }, ". Deadline — ", when(item.task.deadlineAt), ". Real due time — ", when(item.dueAt), "."],
    ];
    for (const other of item.others) {
      lines.push(["Affected by newly assigned “", { ref: other, pick: "first" }, "” with a deadline ", when(other.deadlineAt), "."]);
    }
    return lines;
  }
  const deadline = item.task.deadlineAt === "" ? "No deadline." : `Deadline — ${when(item.task.deadlineAt)}.`;
  const lines: EntryPart[][] = [
    [{ ref: item.task, pick: "first" }],
    [`Assigned to ${item.assigneeName === "" ? "—" : item.assigneeName}. ${deadline}`],
  ];
  if (item.others.length > 0) {
    const pushed: EntryPart[] = ["Pushed past deadline: "];
    item.others.forEach((other, i) => {
      if (i > 0) pushed.push(", ");
      pushed.push({ ref: other, pick: "last" });
    });
    lines.push(pushed);
  }
  return lines;
}

/** The panel's left edge: under the bell's left edge, kept inside the window. */
export function panelLeft(bellLeft: number, windowWidth: number, panelWidth = PANEL_WIDTH): number {
  const left = Math.max(WINDOW_MARGIN, Math.min(bellLeft, windowWidth - PANEL_WIDTH - WINDOW_MARGIN));
  // A panel drawn wider than the window allows is moved back in as far as it can be.
  const overflow = left + panelWidth - (windowWidth - WINDOW_MARGIN);
  return overflow > 0 ? Math.max(WINDOW_MARGIN, left - overflow) : left;
}

export function panelTop(bellBottom: number): number {
  return bellBottom + PANEL_GAP;
}

/** The piece of the task a link leads to; null when the task has no piece left. */
export function pieceToLocate(slots: readonly Slot[], taskId: string, pick: PiecePick): Slot | null {
  const pieces = slots.filter((s) => taskIdOf(s) === taskId).sort((a, b) => startOf(a) - startOf(b));
  if (pieces.length === 0) return null;
  return pick === "last" ? pieces[pieces.length - 1] : pieces[0];
}

export function markedRead(items: readonly UpdateItem[], id: string): UpdateItem[] {
  return items.map((item) => (item.id === id && !item.read ? { ...item, read: true } : item));
}

export function withoutItem(items: readonly UpdateItem[], id: string): UpdateItem[] {
  return items.filter((item) => item.id !== id);
}
