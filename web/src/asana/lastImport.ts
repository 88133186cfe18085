// The import this machine remembers: the Asana workspace and the people last
// brought in from it. Auto-sync repeats the import for the linked people of
// that workspace, and the add-people dialog opens on it again.

import { safeStorage } from "../lib/storage";
import type { PickedPerson } from "../transport/records";

export const LAST_IMPORT_KEY = "tidemarrow.asana.lastImport";

export interface LastImport {
  workspace: string;
  /** Absent when the stored value held no list. */
  people?: PickedPerson[];
}

function pickedPerson(value: unknown): PickedPerson | null {
  if (value === null || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  if (typeof v.gid !== "string" || typeof v.name !== "string") return null;
  return { gid: v.gid, name: v.name };
}

/**
 * The stored text as a remembered import; nothing when it is missing, does
 * not parse or has no text workspace. A `people` that is not a list counts as
 * absent, and entries that are not people are dropped.
 */
export function parseLastImport(text: string | null): LastImport | null {
  if (text == null) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (value === null || typeof value !== "object" || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  if (typeof v.workspace !== "string") return null;
  if (!Array.isArray(v.people)) return { workspace: v.workspace };
  const people = v.people.map(pickedPerson).filter((p): p is PickedPerson => p != null);
  return { workspace: v.workspace, people };
}

/**
 * The list to remember after importing `imported`: the earlier people keep
 * their place (an imported one replaced by gid), new ones follow in order.
 */
export function mergedPeople(earlier: readonly PickedPerson[], imported: readonly PickedPerson[]): PickedPerson[] {
  const out = earlier.map((p) => ({ ...p }));
  for (const person of imported) {
    const at = out.findIndex((p) => p.gid === person.gid);
    if (at >= 0) out[at] = { ...person };
    else out.push({ ...person });
  }
  return out;
}

export interface TextStorage {
  get(key: string): string | null;
  set(key: string, value: string): void;
}

export function readLastImport(storage: TextStorage = safeStorage): LastImport | null {
  return parseLastImport(storage.get(LAST_IMPORT_KEY));
}

/** Remembers the workspace and adds the imported people to the list; storage errors are ignored. */
export function rememberImport(
  workspace: string,
  imported: readonly PickedPerson[],
  storage: TextStorage = safeStorage,
): void {
  const earlier = readLastImport(storage)?.people ?? [];
  storage.set(LAST_IMPORT_KEY, JSON.stringify({ workspace, people: mergedPeople(earlier, imported) }));
}
