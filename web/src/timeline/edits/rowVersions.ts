// Which version of each row an edit was based on. The back end refuses a
// whole-row write whose rows have changed since (someone else's new task
// would otherwise be deleted by this page's old copy); the page then
// reloads as for any failed write.
//
// An edit is based on the snapshot shown when it was made. Once the edit's
// first command has been answered, its later commands continue from that
// answer. A queued edit made before an earlier edit of this page was
// answered still counts as current when the earlier one was a checked
// whole-row write: its answer differs from what it was based on by this
// page's own change only, so the versions are carried forward along those
// answers and no further.

import type { Slot, TimelineSnapshot } from "../../transport/records";
import type { EditApi, EditPorts } from "./ports";

export type RowVersionPairs = [string, string][];

/** The versions the snapshot tells, by row id. */
export function versionsOf(snapshot: TimelineSnapshot | null): Map<string, string> {
  const out = new Map<string, string>();
  for (const r of snapshot?.rows ?? []) if (r.version) out.set(r.id, r.version);
  return out;
}

/** The rows a restore rewrites as the page sees them: the listed ones, those of the sent slots and those the sent slots lie on. */
export function touchedRows(view: TimelineSnapshot | null, rowIds: readonly string[], slots: readonly Slot[]): string[] {
  const rows = new Set(rowIds);
  const sent = new Set<string>();
  for (const s of slots) {
    if (s.rowId) rows.add(s.rowId);
    sent.add(s.id);
  }
  for (const s of view?.slots ?? []) if (sent.has(s.id) && s.rowId) rows.add(s.rowId);
  rows.delete("");
  return [...rows];
}

const CHAIN_LIMIT = 200;

/** The answers of this page's own checked whole-row writes: the version sent, and the one answered. */
export class VersionChain {
  private readonly next = new Map<string, string>();

  record(sent: RowVersionPairs, answer: TimelineSnapshot): void {
    const answered = versionsOf(answer);
    for (const [row, from] of sent) {
      const to = answered.get(row);
      if (to && to !== from) this.next.set(`${row}\n${from}`, to);
    }
    while (this.next.size > CHAIN_LIMIT) this.next.delete(this.next.keys().next().value as string);
  }

  follow(row: string, version: string): string {
    let v = version;
    for (let steps = 0; steps < CHAIN_LIMIT; steps++) {
      const to = this.next.get(`${row}\n${v}`);
      if (!to) break;
      v = to;
    }
    return v;
  }
}

/** The versions to send with a restore, or none when the view carries none (a back end without versions). */
export function basedVersions(
  view: TimelineSnapshot | null,
  chain: VersionChain,
  rowIds: readonly string[],
  slots: readonly Slot[],
): RowVersionPairs | undefined {
  const known = versionsOf(view);
  if (known.size === 0) return undefined;
  const pairs: RowVersionPairs = [];
  for (const row of touchedRows(view, rowIds, slots)) {
    const v = known.get(row);
    if (v) pairs.push([row, chain.follow(row, v)]);
  }
  return pairs;
}

/**
 * The ports one edit runs with. "edit": based on the snapshot shown now, as
 * a gesture is; "send": on whatever is shown when each command goes out, as
 * an undo step is (its entry does not depend on what is shown).
 */
export function basedPorts(ports: EditPorts, chain: VersionChain, basis: "edit" | "send"): EditPorts {
  const captured = basis === "edit" ? ports.current() : null;
  let answered = basis === "send";
  const view = () => (answered ? ports.current() : captured);
  const api: EditApi = {
    ...ports.api,
    restoreRows: (rowIds, slots, holes) => {
      const pairs = basedVersions(view(), chain, rowIds, slots);
      return ports.api.restoreRows(rowIds, slots, holes, pairs).then((answer) => {
        if (pairs) chain.record(pairs, answer);
        return answer;
      });
    },
  };
  return {
    ...ports,
    api,
    commit: (run) =>
      ports.commit(run).finally(() => {
        answered = true;
      }),
  };
}
