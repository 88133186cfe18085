// The people column's collapsed branches, kept per viewer on this machine:
// read when the viewer's screen starts, written back whole on every change.

import { collapsedStorageKey, parseCollapsed, serializeCollapsed, type CollapsedSet } from "../../people/hierarchy";
import { safeStorage } from "../../lib/storage";

export function readCollapsed(viewerId: string | null): CollapsedSet {
  return parseCollapsed(safeStorage.get(collapsedStorageKey(viewerId)));
}

export function writeCollapsed(viewerId: string | null, set: CollapsedSet): void {
  safeStorage.set(collapsedStorageKey(viewerId), serializeCollapsed(set));
}
