// The edit ports of the timeline screen: the store's copy, its commit and
// error bar, the command wrappers and "now" in the calendar's zone.

import { CommandApi } from "../../transport/commandApi";
import type { EditPorts } from "../edits/ports";
import type { TimelineStore } from "./timelineStore";

export function storePorts(store: TimelineStore, closeDetails: (slotId: string) => void): EditPorts {
  return {
    current: () => store.getState().data,
    preview: (change) => store.setData((s) => (s ? change(s) : s)),
    commit: (run) => store.commitTimeline(run),
    fail: (message) => store.reportError(message),
    api: CommandApi,
    now: store.now,
    closeDetails,
  };
}
