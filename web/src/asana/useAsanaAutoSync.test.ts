import { describe, expect, it } from "vitest";
import type { Assignee } from "../transport/records";
import { linkedPeople } from "./useAsanaAutoSync";

const person = (id: string, name: string, asanaGid: string): Assignee => ({
  id,
  name,
  role: "",
  avatarColor: "",
  avatarUrl: "",
  sortOrder: 0,
  asanaGid,
  teamId: "",
  admin: false,
  leadId: "",
  generalAdmin: false,
  timeZone: "",
  dayAnchors: [],
});

describe("the people auto-sync imports", () => {
  // Only people already on the timeline and linked: the service lets any
  // signed-in page re-import those, and keeps new people for a general admin.
  it("are the snapshot's people with an Asana id, in order", () => {
    const people = [person("a", "Ana", "g-ana"), person("b", "Bruno", ""), person("u", "Uma", "g-uma")];
    expect(linkedPeople(people)).toEqual([
      { gid: "g-ana", name: "Ana" },
      { gid: "g-uma", name: "Uma" },
    ]);
  });

  it("are nobody when nobody is linked", () => {
    expect(linkedPeople([person("b", "Bruno", "")])).toEqual([]);
  });
});
