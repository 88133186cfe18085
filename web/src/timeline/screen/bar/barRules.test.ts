import { describe, expect, it } from "vitest";
import { at, slot } from "../../layout/testSlots";
import {
  barFacts,
  barLabel,
  barTitle,
  contextMenuChoice,
  dragTransform,
  instantAtClick,
  lockTip,
  nearEdges,
  shownHandles,
  type Edges,
  type HandleState,
} from "./barRules";

const NOW = at("04T08:00");
const NONE: Edges = { left: false, right: false };
const BOTH: Edges = { left: true, right: true };

describe("what a bar's slot lets it do", () => {
  it.each([
    { name: "a pending slot ahead", s: slot("a", "05T09:00", 2), ghost: false, drags: true, edges: { left: false, right: true }, cursor: "cursor-grab" },
    { name: "a locked slot", s: slot("a", "05T09:00", 2, { locked: true }), ghost: false, drags: false, edges: { left: false, right: true }, cursor: "cursor-pointer" },
    { name: "a missed slot", s: slot("a", "05T09:00", 2, { status: "missed" }), ghost: false, drags: false, edges: { left: false, right: true }, cursor: "cursor-grab" },
    { name: "a slot before today", s: slot("a", "01T09:00", 2), ghost: false, drags: false, edges: { left: false, right: true }, cursor: "cursor-pointer" },
    { name: "a slot running now since yesterday", s: slot("a", "03T20:00", 14), ghost: false, drags: true, edges: { left: false, right: true }, cursor: "cursor-grab" },
    { name: "a drag's ghost", s: slot("a#ghost", "05T09:00", 2), ghost: true, drags: false, edges: { left: false, right: true }, cursor: "cursor-grab" },
    { name: "an evening Offline: only its start moves", s: slot("o", "05T18:00", 2, { delta: "evening", status: "blocked" }), ghost: false, drags: false, edges: { left: true, right: false }, cursor: "cursor-default" },
    { name: "a morning Offline: only its end moves", s: slot("o", "05T07:00", 2, { delta: "morning", status: "blocked" }), ghost: false, drags: false, edges: { left: false, right: true }, cursor: "cursor-default" },
    { name: "a lunch Offline drags and moves at both ends", s: slot("o", "05T13:00", 1, { delta: "lunch", status: "blocked" }), ghost: false, drags: true, edges: BOTH, cursor: "cursor-grab" },
  ])("$name", ({ s, ghost, drags, edges, cursor }) => {
    const f = barFacts(s, NOW, ghost);
    expect({ drags: f.draggable, edges: f.edges, cursor: f.cursor }).toEqual({ drags, edges, cursor });
  });
});

describe("which handles show", () => {
  const rest: HandleState = { edges: BOTH, allowed: true, resizing: false, askedRight: false, hovered: true, near: NONE, revealed: false };
  it.each([
    { name: "a pointer resting away from the ends", h: { near: NONE, revealed: true }, shown: NONE },
    { name: "near the right end, before the reveal", h: { near: { left: false, right: true } }, shown: NONE },
    { name: "near the right end, revealed", h: { near: { left: false, right: true }, revealed: true }, shown: { left: false, right: true } },
    { name: "near the left end, revealed", h: { near: { left: true, right: false }, revealed: true }, shown: { left: true, right: false } },
    { name: "revealed near, but the pointer has left", h: { near: BOTH, revealed: true, hovered: false }, shown: NONE },
    { name: "during a resize: every movable end", h: { resizing: true, hovered: false }, shown: BOTH },
    { name: "during a resize of an evening Offline: its start only", h: { resizing: true, edges: { left: true, right: false } }, shown: { left: true, right: false } },
    { name: "the screen asks for the right handle", h: { askedRight: true, hovered: false }, shown: { left: false, right: true } },
    { name: "asked for, on a slot that may not be resized now", h: { askedRight: true, allowed: false }, shown: NONE },
    { name: "resizing, then locked (or dragged) meanwhile", h: { resizing: true, allowed: false }, shown: NONE },
    { name: "near and revealed at an end that does not move", h: { edges: { left: false, right: true }, near: { left: true, right: false }, revealed: true }, shown: NONE },
  ])("$name", ({ h, shown }) => {
    expect(shownHandles({ ...rest, ...h })).toEqual(shown);
  });
});

describe("which ends a pointer is near", () => {
  it.each([
    { name: "inside the left reach", x: 36, width: 200, edges: BOTH, offline: false, resizing: false, near: { left: true, right: false } },
    { name: "just past the left reach", x: 37, width: 200, edges: BOTH, offline: false, resizing: false, near: NONE },
    { name: "inside the right reach", x: 164, width: 200, edges: BOTH, offline: false, resizing: false, near: { left: false, right: true } },
    { name: "a narrow bar: both ends at once", x: 20, width: 50, edges: BOTH, offline: false, resizing: false, near: BOTH },
    { name: "an end that does not move is never near", x: 5, width: 200, edges: { left: false, right: true }, offline: false, resizing: false, near: NONE },
    { name: "beside an Offline bar, over the free time", x: -4, width: 200, edges: BOTH, offline: true, resizing: false, near: NONE },
    { name: "past an Offline bar's end", x: 204, width: 200, edges: BOTH, offline: true, resizing: false, near: NONE },
    { name: "beside an Offline bar while pulling it", x: -4, width: 200, edges: BOTH, offline: true, resizing: true, near: { left: true, right: false } },
    { name: "beside a slot's end (its handle reaches out)", x: 204, width: 200, edges: { left: false, right: true }, offline: false, resizing: false, near: { left: false, right: true } },
  ])("$name", ({ x, width, edges, offline, resizing, near }) => {
    expect(nearEdges(x, width, edges, offline, resizing)).toEqual(near);
  });
});

describe("what a right-click on a bar does", () => {
  const plain = { blocked: false, offline: false, ghost: false, done: false, canOfflineMenu: true, canLock: true };
  it.each([
    { name: "a slot: its lock toggles", c: {}, choice: "toggle-lock" },
    { name: "just after a gesture it cancelled: nothing", c: { blocked: true }, choice: "swallow" },
    { name: "an Offline, blocked: nothing", c: { blocked: true, offline: true }, choice: "swallow" },
    { name: "an Offline: its menu", c: { offline: true }, choice: "offline-menu" },
    { name: "an Offline, for a viewer without the menu: no menu, no lock", c: { offline: true, canOfflineMenu: false }, choice: "no-menu" },
    { name: "an Offline ghost: no menu", c: { offline: true, ghost: true }, choice: "no-menu" },
    { name: "a done slot: no lock", c: { done: true }, choice: "no-menu" },
    { name: "a ghost: no lock", c: { ghost: true }, choice: "no-menu" },
    { name: "a viewer who may not lock", c: { canLock: false }, choice: "no-menu" },
  ])("$name", ({ c, choice }) => {
    expect(contextMenuChoice({ ...plain, ...c })).toBe(choice);
  });

  it("puts the Offline menu's instant under the click, within the bar", () => {
    const s = slot("o", "04T18:00", 4, { delta: "evening" });
    expect([90, 100, 150, 300, 500].map((x) => (instantAtClick(s, x, 100, 200) - at("04T18:00")) / 3_600_000)).toEqual([0, 0, 1, 4, 4]);
    expect(instantAtClick(s, 150, 100, 0)).toBe(at("04T18:00"));
  });
});

describe("a bar's texts", () => {
  it.each([
    { name: "a slot shows its title", s: slot("a", "05T09:00", 1, { title: "Design" }), offline: false, hide: false, label: "Design" },
    { name: "a reservation shows its description", s: slot("a", "05T09:00", 1, { status: "reserved", title: " Hold " }), offline: false, hide: false, label: "Hold" },
    { name: "an empty reservation says so", s: slot("a", "05T09:00", 1, { status: "reserved", title: "  " }), offline: false, hide: false, label: "Free description" },
    { name: "an Offline", s: slot("o", "05T18:00", 1, { delta: "evening", title: "x" }), offline: true, hide: false, label: "Offline" },
    { name: "an Offline leaving its label to the bar it joins", s: slot("o", "05T18:00", 1, { delta: "evening" }), offline: true, hide: true, label: "" },
  ])("$name", ({ s, offline, hide, label }) => {
    expect(barLabel(s, offline, hide)).toBe(label);
  });

  it.each([
    { name: "a slot", s: slot("a", "05T09:00", 1), offline: false, canLock: true, tip: "Right-click to lock" },
    { name: "a locked slot", s: slot("a", "05T09:00", 1, { locked: true }), offline: false, canLock: true, tip: "Right-click to unlock" },
    { name: "a done slot", s: slot("a", "05T09:00", 1, { status: "done" }), offline: false, canLock: true, tip: undefined },
    { name: "an Offline", s: slot("o", "05T18:00", 1, { delta: "evening" }), offline: true, canLock: true, tip: undefined },
    { name: "a viewer who may not lock", s: slot("a", "05T09:00", 1), offline: false, canLock: false, tip: undefined },
  ])("lock hint: $name", ({ s, offline, canLock, tip }) => {
    expect(lockTip(s, offline, canLock)).toBe(tip);
  });

  it.each([
    { bare: false, label: "Design", tip: "Right-click to lock", title: "Right-click to lock" },
    { bare: false, label: "Design", tip: undefined, title: undefined },
    { bare: true, label: "Design", tip: "Right-click to lock", title: "Design\nRight-click to lock" },
    { bare: true, label: "Design", tip: undefined, title: "Design" },
    { bare: true, label: "", tip: undefined, title: undefined },
  ])("tooltip of a bar bare=$bare label=$label", ({ bare, label, tip, title }) => {
    expect(barTitle(bare, label, tip)).toBe(title);
  });
});

describe("where a dragged bar is drawn", () => {
  it.each([
    { name: "not dragged", travel: "", pin: { x: 3, y: 4 }, transform: undefined },
    { name: "following the pointer", travel: "12,-5", pin: null, transform: "translate3d(12px, -5px, 0)" },
    { name: "pinned where it would land", travel: "12,-5", pin: { x: 40, y: 80 }, transform: "translate3d(40px, 80px, 0)" },
  ])("$name", ({ travel, pin, transform }) => {
    expect(dragTransform(travel, pin)).toBe(transform);
  });
});
