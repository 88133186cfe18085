// What the screen shows instead of, or above, its content: the load that
// failed (with a retry) and the bar with the last action's error.

import type { TimelineController } from "../store/timelineController";
import { useController } from "../store/useController";

export function ActionErrorBar({ controller }: { controller: TimelineController }) {
  const actionError = useController(controller, (s) => s.timeline.actionError);
  if (!actionError) return null;
  return (
    <div role="alert" className="flex items-center gap-3 bg-[var(--qv-2A1518)] px-5 py-2 text-[14px] text-[#FF6B6B]">
      <span className="flex-1">{actionError}</span>
      <button type="button" onClick={controller.store.clearActionError} className="cursor-pointer text-[var(--qv-FFFFFF)]">
        Dismiss
      </button>
    </div>
  );
}

export function LoadFailed({ error }: { error: string | null }) {
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-4 font-manrope">
      <div className="text-[#FF6B6B]">{error ?? "No timeline data"}</div>
      <button
        type="button"
        onClick={() => window.location.reload()}
        className="h-8 cursor-pointer rounded-[4px] border border-[var(--qv-3D4657)] px-4 text-[var(--qv-FFFFFF)]"
      >
        Retry
      </button>
    </div>
  );
}
