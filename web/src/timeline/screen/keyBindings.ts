// The screen's keys as a table of actions: which key, when it applies, what
// it does. One handler runs the table for each key event, so a new binding is
// one row here, not another listener.

export interface KeyContext {
  signedIn: boolean;
  /** The key goes to a text field or an editable area. */
  editing: boolean;
}

export interface KeyBinding<A> {
  /** `key` matches KeyboardEvent.key case-insensitively; `code` matches KeyboardEvent.code. */
  key?: string;
  code?: string;
  /** Ctrl (or ⌘) held; `shift`: Shift held (true), not held (false) or either (absent). */
  mod?: boolean;
  shift?: boolean;
  on: "down" | "up";
  when?: (ctx: KeyContext) => boolean;
  /** The default action of the key is prevented when the binding runs. */
  preventDefault?: boolean;
  run: (actions: A) => void;
}

export interface KeyLike {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  preventDefault(): void;
}

function matches<A>(b: KeyBinding<A>, e: KeyLike, on: "down" | "up"): boolean {
  if (b.on !== on) return false;
  if (b.key != null && b.key.toLowerCase() !== e.key.toLowerCase()) return false;
  if (b.code != null && b.code !== e.code) return false;
  const mod = e.ctrlKey || e.metaKey;
  if (b.mod != null && b.mod !== mod) return false;
  if (b.shift != null && b.shift !== e.shiftKey) return false;
  return true;
}

/** Runs every binding the event matches whose guard holds, in table order. */
export function runKeyBindings<A>(table: readonly KeyBinding<A>[], e: KeyLike, on: "down" | "up", ctx: KeyContext, actions: A): void {
  for (const b of table) {
    if (!matches(b, e, on) || (b.when && !b.when(ctx))) continue;
    if (b.preventDefault) e.preventDefault();
    b.run(actions);
  }
}

export interface TimelineKeyActions {
  closeDetails: () => void;
  undo: () => void;
  redo: () => void;
  holdSpace: (held: boolean) => void;
}

const editsAllowed = (ctx: KeyContext) => ctx.signedIn && !ctx.editing;
const notEditing = (ctx: KeyContext) => !ctx.editing;

export const TIMELINE_KEYS: readonly KeyBinding<TimelineKeyActions>[] = [
  { key: "Escape", on: "down", run: (a) => a.closeDetails() },
  { key: "z", mod: true, shift: false, on: "down", when: editsAllowed, preventDefault: true, run: (a) => a.undo() },
  { key: "z", mod: true, shift: true, on: "down", when: editsAllowed, preventDefault: true, run: (a) => a.redo() },
  { key: "y", mod: true, on: "down", when: editsAllowed, preventDefault: true, run: (a) => a.redo() },
  // Space held: a drag anywhere pans.
  { code: "Space", on: "down", when: notEditing, preventDefault: true, run: (a) => a.holdSpace(true) },
  { code: "Space", on: "up", run: (a) => a.holdSpace(false) },
];
