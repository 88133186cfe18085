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

const CHAIN_LIMIT = 2_000;

/**
 * The versions this page's own edits led from and to: the version sent
 * with a checked whole-row write and the one answered, and the versions
 * shown before and after each edit or undo step. A reload that shows
 * someone else's change leaves a gap no link bridges.
 */
export class VersionChain {
  private readonly next = new Map<string, string>();

  private link(row: string, from: string, to: string): void {
    const key = `${row}\n${from}`;
    this.next.delete(key);
    this.next.set(key, to);
    while (this.next.size > CHAIN_LIMIT) this.next.delete(this.next.keys().next().value as string);
  }

  record(sent: RowVersionPairs, answer: TimelineSnapshot): void {
    const answered = versionsOf(answer);
    for (const [row, from] of sent) {
      const to = answered.get(row);
      if (to && to !== from) this.link(row, from, to);
    }
  }

  /** One of this page's own steps moved the shown rows from `before` to `after`. */
  recordStep(before: ReadonlyMap<string, string>, after: ReadonlyMap<string, string>): void {
    for (const [row, to] of after) {
      const from = before.get(row);
      if (from && from !== to) this.link(row, from, to);
    }
  }

  /** Whether this page's own steps lead from `from` to `target`. */
  leads(row: string, from: string, target: string): boolean {
    const seen = new Set<string>();
    for (let v: string | undefined = from; v !== undefined && !seen.has(v); v = this.next.get(`${row}\n${v}`)) {
      if (v === target) return true;
      seen.add(v);
    }
    return false;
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

/**
 * The versions to send with a restore, or none when the view carries none
 * (a back end without versions). With `stepBasis`, the versions an undo
 * entry was recorded at: a row counts as shown now only when this page's
 * own steps lead from there to what it shows; otherwise the entry's old
 * version goes, and the service refuses it (a reload brought in someone
 * else's change the entry knows nothing of).
 */
export function basedVersions(
  view: TimelineSnapshot | null,
  chain: VersionChain,
  rowIds: readonly string[],
  slots: readonly Slot[],
  stepBasis?: ReadonlyMap<string, string>,
): RowVersionPairs | undefined {
  const known = versionsOf(view);
  if (known.size === 0) return undefined;
  const pairs: RowVersionPairs = [];
  for (const row of touchedRows(view, rowIds, slots)) {
    const v = known.get(row);
    if (!v) continue;
    const recorded = stepBasis?.get(row);
    if (recorded === undefined) pairs.push([row, chain.follow(row, v)]);
    else pairs.push([row, chain.leads(row, recorded, v) ? v : recorded]);
  }
  return pairs;
}

/** What an edit's versions are based on (see basedPorts). */
export type VersionBasis = "edit" | "send" | { step: ReadonlyMap<string, string> };

/**
 * The ports one edit runs with. "edit": based on the snapshot shown now, as
 * a gesture is; "send": on whatever is shown when each command goes out;
 * `step`: an undo step, on what is shown when each command goes out as far
 * as this page's own steps since the entry was recorded lead there.
 */
export function basedPorts(ports: EditPorts, chain: VersionChain, basis: VersionBasis): EditPorts {
  const captured = basis === "edit" ? ports.current() : null;
  let answered = basis !== "edit";
  const stepBasis = typeof basis === "object" ? basis.step : undefined;
  const view = () => (answered ? ports.current() : captured);
  const api: EditApi = {
    ...ports.api,
    restoreRows: (rowIds, slots, holes) => {
      const pairs = basedVersions(view(), chain, rowIds, slots, stepBasis);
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
