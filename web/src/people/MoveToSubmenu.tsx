// The "Move to" submenu of the profile menu: the departments and their leads
// to move the person to (searched when there are many), and a new
// department at the foot when one may be made.

import { Check } from "lucide-react";
import type { KeyboardEvent, RefObject } from "react";
import { cn } from "../lib/cn";
import { ITEM, keepInside, PANEL, Z_TOP, type Place } from "./menuPanel";
import { SUBMENU_WIDTH, type moveGroups } from "./profileMenuModel";

export interface MoveToSubmenuProps {
  subRef: RefObject<HTMLDivElement | null>;
  place: Place | null;
  onKey: (e: KeyboardEvent) => void;
  withSearch: boolean;
  query: string;
  setQuery: (query: string) => void;
  /** Whether there is any department at all. */
  anyTeam: boolean;
  groups: ReturnType<typeof moveGroups>;
  onJoin: (teamId: string, leadId: string | null) => void;
  onNewDepartment?: () => void;
}

export function MoveToSubmenu({ subRef, place, onKey, withSearch, query, setQuery, anyTeam, groups, onJoin, onNewDepartment }: MoveToSubmenuProps) {
  return (
    <div
      ref={subRef}
      role="menu"
      aria-label="Move to"
      data-team-submenu=""
      data-options-menu=""
      onKeyDown={onKey}
      {...keepInside}
      className={PANEL}
      style={{ width: SUBMENU_WIDTH, zIndex: Z_TOP, left: place?.left ?? 0, top: place?.top ?? 0, visibility: place ? "visible" : "hidden" }}
    >
      {withSearch && (
        <div className="px-2 pb-1 pt-1">
          <input
            value={query}
            placeholder="Find department or lead"
            aria-label="Find department or lead"
            spellCheck={false}
            onChange={(e) => setQuery(e.target.value)}
            className="h-8 w-full rounded-[4px] border border-[var(--qv-3D4657)] bg-[var(--qv-29303D)] px-3 text-[14px] text-[var(--qv-FFFFFF)] caret-[#00A49D] outline-none placeholder:text-[var(--qv-9D9FBE)] focus:border-[var(--qv-FFFFFF)]"
          />
        </div>
      )}
      {anyTeam && (
        <div data-team-list="" className="max-h-[352px] overflow-y-auto">
          {groups.map(({ team, entries }) => (
            <div key={team.id} role="group" aria-label={team.name}>
              {entries.map((e) => (
                <button
                  key={e.key}
                  type="button"
                  role="menuitem"
                  title={e.title}
                  disabled={e.disabled}
                  className={cn(ITEM, e.leadId != null && "pl-[36px] text-[var(--qv-9D9FBE)]")}
                  onClick={() => onJoin(e.teamId, e.leadId)}
                >
                  <span className="flex w-4 shrink-0 justify-center">{e.current && <Check size={14} />}</span>
                  <span className="min-w-0 flex-1 truncate">{e.label}</span>
                </button>
              ))}
            </div>
          ))}
          {groups.length === 0 && <div className="flex h-11 items-center px-3 text-[14px] text-[var(--qv-9D9FBE)]">Nothing found</div>}
        </div>
      )}
      {onNewDepartment && (
        <>
          {anyTeam && <div role="separator" className="my-1 h-px bg-[var(--qv-3D4657)]" />}
          <button type="button" role="menuitem" className={ITEM} onClick={onNewDepartment}>
            <span className="w-4 shrink-0" />
            <span className="min-w-0 flex-1 truncate">New Department…</span>
          </button>
        </>
      )}
    </div>
  );
}
