// What the pane's strip offers the viewer on a slot, by the rules the
// service applies to the commands behind it: the admin statuses (the
// give-back of a done Asana task among them) only to an admin over the slot.

import { isAdminOverSlot, type RoleScope } from "../permissions/roleRules";
import type { Slot, SlotStatus } from "../transport/records";
import { adminStatusChoices } from "./paneTexts";

/** The admin statuses offered on the slot, or undefined when none is the viewer's to set. */
export function paneAdminStatuses(scope: RoleScope, slot: Pick<Slot, "assigneeId" | "status">): SlotStatus[] | undefined {
  return isAdminOverSlot(scope, slot.assigneeId) ? adminStatusChoices(slot.status) : undefined;
}
