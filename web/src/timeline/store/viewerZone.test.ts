import { describe, expect, it } from "vitest";
import type { PersonFacts, RoleScope } from "../../permissions/roleRules";
import { shouldSendViewerZone } from "./viewerZone";

const person = (id: string, generalAdmin: boolean): PersonFacts => ({ id, teamId: "d1", admin: !generalAdmin, leadId: "", generalAdmin });
const scope = (viewerId: string | null): RoleScope => ({
  viewerId,
  people: [person("boss", true), person("lead", false)],
  departments: [{ id: "d1", adminId: "lead" }],
});

describe("shouldSendViewerZone", () => {
  const cases: { what: string; own: string; app: string; tried: string[]; viewer: string | null; send: boolean }[] = [
    { what: "a general admin in another zone", own: "Asia/Tokyo", app: "Europe/Madrid", tried: [], viewer: "boss", send: true },
    { what: "a lead (no right to the team's zone)", own: "Asia/Tokyo", app: "Europe/Madrid", tried: [], viewer: "lead", send: false },
    { what: "nobody signed in", own: "Asia/Tokyo", app: "Europe/Madrid", tried: [], viewer: null, send: false },
    { what: "a viewer the snapshot lacks", own: "Asia/Tokyo", app: "Europe/Madrid", tried: [], viewer: "ghost", send: false },
    { what: "no zone of one's own", own: "", app: "Europe/Madrid", tried: [], viewer: "boss", send: false },
    { what: "the zone already in use", own: "Europe/Madrid", app: "Europe/Madrid", tried: [], viewer: "boss", send: false },
    { what: "a zone already tried", own: "Asia/Tokyo", app: "Europe/Madrid", tried: ["Asia/Tokyo"], viewer: "boss", send: false },
  ];
  for (const c of cases) {
    it(c.what, () => {
      expect(shouldSendViewerZone(c.own, c.app, new Set(c.tried), scope(c.viewer))).toBe(c.send);
    });
  }
});
