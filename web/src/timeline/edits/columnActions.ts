// Writes of the people column, queued like every people write: the new order
// of people after a drag, and a department's new name from its header.

import { reorderedPeople } from "../../people/personDrop";
import type { EditAction } from "./editActions";

/**
 * Shows `order` at once (each person's sortOrder its place), then sends the
 * siblings that traded places in their new order.
 */
export function reorderPeople(order: readonly string[], sent: readonly string[]): EditAction {
  return {
    name: "reorder-people",
    queued: true,
    optimistic: (s) => ({ ...s, assignees: reorderedPeople(s.assignees, order) }),
    async perform(ports) {
      if (sent.length > 1) await ports.commit(() => ports.api.reorderAssignees([...sent]));
      return [];
    },
  };
}

/** The name a rename sends: trimmed, and only when it is not empty and differs from the current one. */
export function renamedTo(current: string, typed: string): string | null {
  const name = typed.trim();
  return name === "" || name === current ? null : name;
}

export function renameDepartment(teamId: string, name: string): EditAction {
  return {
    name: "rename-department",
    queued: true,
    async perform(ports) {
      await ports.commit(() => ports.api.renameTeam(teamId, name));
      return [];
    },
  };
}
