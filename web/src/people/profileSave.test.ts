import { describe, expect, it } from "vitest";
import { snapshotOf } from "../timeline/edits/testPorts";
import { dayStartChoice, earliestFromDay, readDateField, saveProfile, type ProfileEdit, type ProfileZone } from "./profileSave";

const DAY = 86_400_000;
const HOUR = 3_600_000;
const TODAY = Date.UTC(2026, 11, 16);

/** A person whose start is 08:00 until Dec 20 and 09:00 from then; days before Dec 18 have begun. */
function zoneOf(calls: string[] = [], current = ""): ProfileZone {
  return {
    current,
    base: "Europe/Madrid",
    dayStart: 8 * HOUR,
    dayStartAt: (day) => (day >= Date.UTC(2026, 11, 20) ? 9 * HOUR : 8 * HOUR),
    blockReason: (day) => (day < Date.UTC(2026, 11, 18) ? "That workday has already started" : null),
    onSave: async (zone, start) => {
      calls.push(`zone ${zone || "(app)"}${start ? ` start ${new Date(start.fromDay).toISOString().slice(0, 10)} ${start.offsetMs / HOUR}h` : ""}`);
    },
  };
}

function edit(over: Partial<ProfileEdit> & { date?: string; time?: string; chosen?: string; current?: string }, calls: string[]): ProfileEdit {
  const { date = "2026-12-21", time = "09:00", chosen = "Europe/Madrid", current = "", ...rest } = over;
  const profile = zoneOf(calls, current);
  return {
    personId: "p1",
    name: "Bruno",
    role: "Front-End",
    was: { name: "Bruno", role: "Front-End" },
    photo: null,
    zone: { chosen, choice: dayStartChoice(profile, date, time), profile },
    ...rest,
  };
}

async function sent(e: ProfileEdit, calls: string[], failing?: string) {
  const api = {
    updateAssignee: async (_id: string, name: string, url: string | null) => {
      calls.push(`update_assignee ${name} ${url === null ? "keep" : url === "" ? "remove" : "new"}`);
      if (failing === "update_assignee") throw "This photo is too large";
      return snapshotOf([]);
    },
    setAssigneeRole: async (_id: string, role: string) => {
      calls.push(`set_assignee_role ${role}`);
      return snapshotOf([]);
    },
  };
  await saveProfile(e, api, () => calls.push("saved"));
  return calls;
}

describe("saveProfile", () => {
  it.each([
    ["nothing changed", {}, []],
    ["a new name", { name: "Bruno M." }, ["update_assignee Bruno M. keep", "saved"]],
    ["a removed photo", { photo: "" }, ["update_assignee Bruno remove", "saved"]],
    ["a role with blanks only around it", { role: " Front-End " }, []],
    ["name and role, in that order", { name: "B", role: "Lead" }, ["update_assignee B keep", "saved", "set_assignee_role Lead", "saved"]],
    ["choosing the app zone for someone with their own saves following it", { chosen: "Europe/Madrid", current: "Asia/Tokyo" }, ["zone (app)"]],
    ["without the zone part only the profile is saved", { chosen: "Asia/Tokyo", zone: undefined }, []],
    ["another zone", { chosen: "Asia/Tokyo" }, ["zone Asia/Tokyo"]],
    ["a new day start sends the unchanged zone with it", { time: "07:00", date: "2026-12-21" }, ["zone (app) start 2026-12-21 7h"]],
    ["the start already in force is no change", { time: "09:00", date: "2026-12-21" }, []],
  ] as const)("%s", async (_name, over, expected) => {
    const calls: string[] = [];
    const e = edit(over as never, calls);
    expect(await sent(e, calls)).toEqual(expected);
  });

  it("stops at a refusal, keeping what was saved before it", async () => {
    const calls: string[] = [];
    await expect(sent(edit({ name: "B", photo: "data:x", role: "Lead" }, calls), calls, "update_assignee")).rejects.toBe("This photo is too large");
    expect(calls).toEqual(["update_assignee B new"]);
  });
});

describe("the day start's from-day", () => {
  it("reads only real dates", () => {
    expect(readDateField("2026-12-21")).toBe(Date.UTC(2026, 11, 21));
    expect(readDateField("2026-02-30")).toBeNull();
    expect(readDateField("")).toBeNull();
  });

  it("is blocked where the workday has begun, and starts at the first day that may take the change", () => {
    const z = zoneOf();
    expect(dayStartChoice(z, "2026-12-17", "07:00").blocked).toBe("That workday has already started");
    expect(dayStartChoice(z, "2026-12-17", "08:00")).toMatchObject({ changes: false, blocked: null });
    expect(earliestFromDay(z, TODAY, 7 * HOUR)).toBe(TODAY + 2 * DAY);
    // The start in force today needs no change, so today itself is offered.
    expect(earliestFromDay(z, TODAY, 8 * HOUR)).toBe(TODAY);
    const always: ProfileZone = { ...z, blockReason: () => "no" };
    expect(earliestFromDay(always, TODAY, 7 * HOUR)).toBe(TODAY + 3 * DAY);
  });
});
