import { describe, expect, it } from "vitest";
import type { RoleScope } from "../permissions/roleRules";
import { paneAdminStatuses } from "./paneOffers";

// Ana is the general admin; Lea leads d1, where Uma works; Bruno is alone in d2.
const people = [
  { id: "ana", teamId: "d1", admin: false, leadId: "", generalAdmin: true },
  { id: "lea", teamId: "d1", admin: true, leadId: "", generalAdmin: false },
  { id: "uma", teamId: "d1", admin: false, leadId: "lea", generalAdmin: false },
  { id: "bruno", teamId: "d2", admin: false, leadId: "", generalAdmin: false },
];
const departments = [
  { id: "d1", adminId: "" },
  { id: "d2", adminId: "" },
];
const scopeOf = (viewerId: string | null): RoleScope => ({ viewerId, people, departments });

describe("admin statuses in the pane", () => {
  // The give-back of a done Asana task is sent from here: only to whom the
  // service lets give it back.
  it.each([
    ["the general admin", "ana", ["pending", "return"]],
    ["the lead of the slot's department", "lea", ["pending", "return"]],
    ["the slot's own person", "uma", undefined],
    ["someone of another department", "bruno", undefined],
    ["nobody signed in", null, undefined],
  ] as const)("on a done slot, %s gets %j", (_who, viewer, offered) => {
    expect(paneAdminStatuses(scopeOf(viewer), { assigneeId: "uma", status: "done" })).toEqual(offered);
  });

  it("follows the slot's status for an admin", () => {
    expect(paneAdminStatuses(scopeOf("lea"), { assigneeId: "uma", status: "pending" })).toEqual(["started", "return"]);
    expect(paneAdminStatuses(scopeOf("lea"), { assigneeId: "uma", status: "started" })).toEqual([]);
  });
});
