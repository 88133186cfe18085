// What an edit may touch: the store's copy of the timeline, the commands and
// a few screen hooks. The screen builds one set; tests pass fakes.

import type { CommandApiType } from "../../transport/commandApi";
import type { TimelineSnapshot } from "../../transport/records";

export type EditApi = Pick<
  CommandApiType,
  | "updateSlot"
  | "restoreRows"
  | "restoreDeletedSlots"
  | "deleteSlot"
  | "deleteTask"
  | "deleteCancelled"
  | "asanaReassign"
  | "moveSlot"
  | "duplicateSlot"
  | "createSlot"
  | "addComment"
  | "updateComment"
  | "deleteComment"
  | "recordDeadlineIssues"
  | "splitDelta"
  | "mergeDeltas"
  | "applyDeltasForFuture"
  | "closeHoles"
  | "startSlotFrom"
  | "setAssigneeTeam"
  | "setAssigneeLead"
  | "setAssigneeAdmin"
  | "createTeam"
  | "setDepartmentAdmin"
  | "deleteTeam"
  | "deleteAssignee"
  | "getTimeline"
  | "setAssigneeTimeZone"
  | "setAssigneeDayStart"
  | "reorderAssignees"
  | "renameTeam"
>;

export interface EditPorts {
  current(): TimelineSnapshot | null;
  /** Changes the local copy at once; nothing happens while none is loaded. */
  preview(change: (snapshot: TimelineSnapshot) => TimelineSnapshot): void;
  /** Runs a command answering a snapshot: success adopts it, failure shows its text and reloads. */
  commit(run: () => Promise<TimelineSnapshot>): Promise<TimelineSnapshot>;
  /** Shows a text through the store's error bar, which reloads the timeline. */
  fail(message: string): void;
  api: EditApi;
  /** Zoned now. */
  now(): number;
  closeDetails(slotId: string): void;
}

/** A failure's own text when it has one, else the fallback. */
export function failureText(reason: unknown, fallback: string): string {
  if (typeof reason === "string" && reason.trim() !== "") return reason;
  if (reason instanceof Error && reason.message.trim() !== "") return reason.message;
  return fallback;
}
