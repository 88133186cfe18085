import { describe, expect, it } from "vitest";
import { runKeyBindings, TIMELINE_KEYS, type KeyContext } from "./keyBindings";

function press(init: Partial<{ key: string; code: string; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }>, on: "down" | "up", ctx: KeyContext) {
  const calls: string[] = [];
  let prevented = false;
  const e = { key: "", code: "", ctrlKey: false, metaKey: false, shiftKey: false, ...init, preventDefault: () => (prevented = true) };
  runKeyBindings(TIMELINE_KEYS, e, on, ctx, {
    closeDetails: () => calls.push("close"),
    undo: () => calls.push("undo"),
    redo: () => calls.push("redo"),
    holdSpace: (held) => calls.push(held ? "space down" : "space up"),
  });
  return { calls, prevented };
}

const signedIn: KeyContext = { signedIn: true, editing: false };

describe("timeline keys", () => {
  const cases = [
    { name: "Escape closes the details, even while typing", key: { key: "Escape" }, ctx: { signedIn: false, editing: true }, calls: ["close"], prevented: false },
    { name: "Ctrl+Z undoes", key: { key: "z", ctrlKey: true }, ctx: signedIn, calls: ["undo"], prevented: true },
    { name: "⌘+Z undoes", key: { key: "Z", metaKey: true }, ctx: signedIn, calls: ["undo"], prevented: true },
    { name: "Ctrl+Shift+Z redoes", key: { key: "Z", ctrlKey: true, shiftKey: true }, ctx: signedIn, calls: ["redo"], prevented: true },
    { name: "Ctrl+Y redoes", key: { key: "y", ctrlKey: true }, ctx: signedIn, calls: ["redo"], prevented: true },
    { name: "a plain z does nothing", key: { key: "z" }, ctx: signedIn, calls: [], prevented: false },
    { name: "Ctrl+Z in a text field is the field's own", key: { key: "z", ctrlKey: true }, ctx: { signedIn: true, editing: true }, calls: [], prevented: false },
    { name: "Ctrl+Z signed out does nothing", key: { key: "z", ctrlKey: true }, ctx: { signedIn: false, editing: false }, calls: [], prevented: false },
    { name: "Space held starts panning", key: { key: " ", code: "Space" }, ctx: signedIn, calls: ["space down"], prevented: true },
    { name: "Space in a text field types a space", key: { key: " ", code: "Space" }, ctx: { signedIn: true, editing: true }, calls: [], prevented: false },
  ];
  for (const c of cases) {
    it(c.name, () => {
      expect(press(c.key, "down", c.ctx)).toEqual({ calls: c.calls, prevented: c.prevented });
    });
  }

  it("releasing Space always ends the pan, also in a text field", () => {
    expect(press({ key: " ", code: "Space" }, "up", { signedIn: true, editing: true }).calls).toEqual(["space up"]);
  });
});
