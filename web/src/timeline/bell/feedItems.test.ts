import { describe, expect, it } from "vitest";
import type { UpdateItem, UpdateRef } from "../../transport/records";
import { at, slot } from "../layout/testSlots";
import {
  badgeText,
  bellLabel,
  entryLines,
  entryTime,
  markedRead,
  panelLeft,
  pieceToLocate,
  unreadCount,
  withoutItem,
  type EntryPart,
} from "./feedItems";

const ref = (slotId: string, title: string, deadlineAt = ""): UpdateRef => ({ slotId, title, deadlineAt });

function item(id: string, extra: Partial<UpdateItem> = {}): UpdateItem {
  return {
    id,
    kind: "deadline",
    createdAt: at("05T09:30"),
    assigneeId: "p1",
    assigneeName: "Ana",
    task: ref("t1", "Report", "2024-03-05T17:00:00.000Z"),
    others: [],
    dueAt: "2024-03-06T11:00:00.000Z",
    read: false,
    ...extra,
  };
}

/** An entry's lines as text, links written [title>pick]. */
const text = (lines: EntryPart[][]) =>
  lines.map((line) => line.map((p) => (typeof p === "string" ? p : `[${p.ref.title || "Untitled task"}>${p.pick}]`)).join(""));

const NOW = at("05T08:00");

describe("bell badge and label", () => {
  it.each([
    [0, null, "Updates"],
    [1, "1", "Updates, 1 new"],
    [99, "99", "Updates, 99 new"],
    [100, "99+", "Updates, 100 new"],
    [150, "99+", "Updates, 150 new"],
  ])("%i unread: badge %s, label %s", (n, badge, label) => {
    expect(badgeText(n)).toBe(badge);
    expect(bellLabel(n)).toBe(label);
  });

  it("counts only the unread items", () => {
    expect(unreadCount([item("a"), item("b", { read: true }), item("c")])).toBe(2);
  });
});

describe("entry texts", () => {
  it("writes the creation time from the zoned value with two-digit hours", () => {
    expect(entryTime(Date.parse("2024-03-05T09:30:00Z"))).toBe("Mar 5 09:30");
    expect(entryTime(Date.parse("2024-12-31T23:05:00Z"))).toBe("Dec 31 23:05");
  });

  it.each<[string, Partial<UpdateItem>, string[]]>([
    [
      "a deadline issue leads to the task's last piece, the affected tasks to their first",
      { others: [ref("t2", "Intro", "2024-03-07T10:00:00.000Z")] },
      [
        "[Report>last]. Deadline — Today, 17:00. Real due time — Tomorrow, 11:00.",
        "Affected by newly assigned “[Intro>first]” with a deadline Mar 7, 10:00.",
      ],
    ],
    [
      "a new task with a deadline and tasks pushed past theirs",
      { kind: "arrival", others: [ref("t2", "A"), ref("t3", "")] },
      ["[Report>first]", "Assigned to Ana. Deadline — Today, 17:00.", "Pushed past deadline: [A>last], [Untitled task>last]"],
    ],
    [
      "a new task without deadline or assignee name",
      { kind: "arrival", assigneeName: "", task: ref("t1", "") },
      ["[Untitled task>first]", "Assigned to —. No deadline."],
    ],
  ])("%s", (_name, extra, expected) => {
    expect(text(entryLines(item("x", extra), NOW))).toEqual(expected);
  });
});

describe("panel placement", () => {
  it.each([
    ["under the bell", 120, 1440, 400, 120],
    ["kept off the left edge", 2, 1440, 400, 8],
    ["kept off the right edge", 1300, 1440, 400, 1032],
    ["a window narrower than the panel keeps the left margin", 100, 300, 400, 8],
  ])("%s", (_name, bell, win, width, left) => {
    expect(panelLeft(bell, win, width)).toBe(left);
  });
});

describe("locating and list changes", () => {
  const slots = [
    slot("t1", "05T09:00", 2),
    slot("t1-b", "07T09:00", 2, { partOf: "t1" }),
    slot("t1-a", "06T09:00", 2, { partOf: "t1" }),
    slot("other", "04T09:00", 1),
  ];

  it("takes the first or the last piece by start, none for a task that is gone", () => {
    expect(pieceToLocate(slots, "t1", "first")?.id).toBe("t1");
    expect(pieceToLocate(slots, "t1", "last")?.id).toBe("t1-b");
    expect(pieceToLocate(slots, "gone", "first")).toBeNull();
  });

  it("marks one item read and removes one without touching the input", () => {
    const items = [item("a"), item("b")];
    const read = markedRead(items, "b");
    expect(read.map((i) => i.read)).toEqual([false, true]);
    expect(items[1].read).toBe(false);
    expect(withoutItem(items, "a").map((i) => i.id)).toEqual(["b"]);
  });
});
