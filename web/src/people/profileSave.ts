// The profile editor's rules without the dialog: when a new day start counts
// as a change, the earliest day it may be chosen from, and the order of the
// commands a save sends.

import { DAY_MS } from "../timeline/layout/constants";
import type { TimelineSnapshot } from "../transport/records";
import { readClock } from "./timeOptions";

export interface ProfileZone {
  /** The person's own zone; empty when they follow the app zone. */
  current: string;
  /** The app time zone in use. */
  base: string;
  /** The day start (ms after midnight) in force tomorrow. */
  dayStart: number;
  dayStartAt: (day: number) => number;
  blockReason: (day: number, offsetMs: number) => string | null;
  onSave: (zone: string, dayStart: { fromDay: number; offsetMs: number } | null) => Promise<void>;
}

/** The midnight of a "YYYY-MM-DD" text as a zoned day, or null. */
export function readDateField(text: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return null;
  const ms = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  const d = new Date(ms);
  return d.getUTCDate() === Number(m[3]) && d.getUTCMonth() === Number(m[2]) - 1 ? ms : null;
}

export function dateFieldText(day: number): string {
  return new Date(day).toISOString().slice(0, 10);
}

export interface DayStartChoice {
  fromDay: number | null;
  offsetMs: number;
  /** The new start differs from the one in force on that day. */
  changes: boolean;
  blocked: string | null;
}

export function dayStartChoice(zone: ProfileZone, dateText: string, timeText: string): DayStartChoice {
  const fromDay = readDateField(dateText);
  const offsetMs = (readClock(timeText) ?? 0) * 60_000;
  const changes = fromDay != null && offsetMs !== zone.dayStartAt(fromDay);
  return { fromDay, offsetMs, changes, blocked: changes && fromDay != null ? zone.blockReason(fromDay, offsetMs) : null };
}

/** The first day from today up to three days on that leaves the start as it is or may take the new one; else the third day ahead. */
export function earliestFromDay(zone: ProfileZone, today: number, offsetMs: number): number {
  for (let k = 0; k <= 3; k++) {
    const day = today + k * DAY_MS;
    if (offsetMs === zone.dayStartAt(day) || zone.blockReason(day, offsetMs) == null) return day;
  }
  return today + 3 * DAY_MS;
}

export interface ProfileEdit {
  personId: string;
  name: string;
  role: string;
  /** The record's name and role before editing. */
  was: { name: string; role: string };
  /** The new photo, or null when untouched ("" removes it). */
  photo: string | null;
  zone?: { chosen: string; choice: DayStartChoice; profile: ProfileZone };
}

export interface ProfileApi {
  updateAssignee: (id: string, name: string, avatarUrl: string | null) => Promise<TimelineSnapshot>;
  setAssigneeRole: (id: string, role: string) => Promise<TimelineSnapshot>;
}

/** Sends the profile's changes in order, each awaited; a failure stops the rest (the steps done stay done). */
export async function saveProfile(edit: ProfileEdit, api: ProfileApi, onSaved: (s: TimelineSnapshot) => void): Promise<void> {
  if (edit.name !== edit.was.name || edit.photo !== null) {
    onSaved(await api.updateAssignee(edit.personId, edit.name, edit.photo));
  }
  if (edit.role.trim() !== edit.was.role.trim()) {
    onSaved(await api.setAssigneeRole(edit.personId, edit.role));
  }
  if (edit.zone) {
    const { chosen, choice, profile } = edit.zone;
    const zone = chosen === profile.base ? "" : chosen;
    const dayStart = choice.changes && choice.fromDay != null ? { fromDay: choice.fromDay, offsetMs: choice.offsetMs } : null;
    if (zone !== profile.current || dayStart) await profile.onSave(zone, dayStart);
  }
}
