// The undo and redo buttons of the header; each is enabled while its stack holds entries.

import { useSyncExternalStore } from "react";
import type { UndoHistory } from "../edits/undoHistory";

function CurvedArrow({ mirrored }: { mirrored: boolean }) {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" style={{ transform: mirrored ? "scaleX(-1)" : undefined }}>
      <path d="M5 4 2 7l3 3" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" strokeLinejoin="round" />
      <path d="M2.5 7H10a3.5 3.5 0 0 1 0 7H7" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" />
    </svg>
  );
}

export function UndoRedoButtons({ history, onUndo, onRedo }: { history: UndoHistory; onUndo: () => void; onRedo: () => void }) {
  const counts = useSyncExternalStore(history.subscribe, history.getCounts);
  const button = (label: string, tip: string, enabled: boolean, run: () => void, mirrored: boolean) => (
    <button
      type="button"
      aria-label={label}
      title={tip}
      disabled={!enabled}
      onClick={run}
      className="flex size-8 cursor-pointer items-center justify-center rounded-[4px] text-[var(--qv-9D9FBE)] disabled:cursor-default"
      style={{ border: "1.2px solid var(--qv-3D4657)", opacity: enabled ? 1 : 0.3 }}
    >
      <CurvedArrow mirrored={mirrored} />
    </button>
  );
  return (
    <div className="flex items-center gap-2">
      {button("Undo", "Undo (Ctrl+Z)", counts.undo > 0, onUndo, false)}
      {button("Redo", "Redo (Ctrl+Shift+Z)", counts.redo > 0, onRedo, true)}
    </div>
  );
}
