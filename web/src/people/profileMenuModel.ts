// The person menu's rules without the component: the "Move to" list (order,
// filter, which entry is current and which may be chosen), the state of
// "Delete…" and where the menu and its submenu go in the window.

export interface MenuLead {
  id: string;
  name: string;
}

export interface MenuTeam {
  id: string;
  name: string;
  leads: readonly MenuLead[];
}

export const MENU_WIDTH = 160;
export const SUBMENU_WIDTH = 240;
export const MENU_GAP = 4;
export const WINDOW_MARGIN = 8;
/** From this many departments on, the submenu has a search field. */
export const SEARCH_FROM = 7;

const byName = new Intl.Collator(undefined, { sensitivity: "base" });

/** Departments by name, ignoring case and accents. */
export function sortTeams(teams: readonly MenuTeam[]): MenuTeam[] {
  return [...teams].sort((a, b) => byName.compare(a.name, b.name));
}

/** Departments whose name or one of whose leads' names holds the trimmed query, in lower case. */
export function filterTeams(teams: readonly MenuTeam[], query: string): MenuTeam[] {
  const q = query.trim().toLowerCase();
  if (q === "") return [...teams];
  return teams.filter((t) => [t.name, ...t.leads.map((l) => l.name)].join(" ").toLowerCase().includes(q));
}

export interface MoveEntry {
  key: string;
  teamId: string;
  /** Null for the department itself (no lead). */
  leadId: string | null;
  label: string;
  title: string;
  current: boolean;
  disabled: boolean;
}

export interface MoveGroup {
  team: MenuTeam;
  entries: MoveEntry[];
}

/**
 * One group per department: the department entry (current when the person is
 * in it under none of its leads), then one entry per lead (current when the
 * person is in the department under that lead). A current entry cannot be
 * chosen, nor the department entry when moving is not offered.
 */
export function moveGroups(teams: readonly MenuTeam[], currentTeamId: string, currentLeadId: string, canJoin: boolean): MoveGroup[] {
  return teams.map((team) => {
    const inTeam = team.id === currentTeamId;
    const underLead = inTeam && team.leads.some((l) => l.id === currentLeadId);
    const teamCurrent = inTeam && !underLead;
    const entries: MoveEntry[] = [
      {
        key: `team:${team.id}`,
        teamId: team.id,
        leadId: null,
        label: team.name,
        title: teamCurrent ? `${team.name} (current)` : team.name,
        current: teamCurrent,
        disabled: teamCurrent || !canJoin,
      },
      ...team.leads.map((lead) => {
        const current = inTeam && lead.id === currentLeadId;
        return {
          key: `lead:${team.id}:${lead.id}`,
          teamId: team.id,
          leadId: lead.id,
          label: lead.name,
          title: `${lead.name}'s team${current ? " (current)" : ""}`,
          current,
          disabled: current,
        };
      }),
    ];
    return { team, entries };
  });
}

/**
 * "Move to" shows when moving is offered and its submenu has something to
 * choose: a department, or the making of one.
 */
export function offersMoveTo(departmentCount: number, canJoin: boolean, canMakeDepartment: boolean): boolean {
  return canJoin && (departmentCount > 0 || canMakeDepartment);
}

/** "Delete…" is not offered on the profile one is signed in with. */
export function deleteItemState(personId: string, signedInId: string | null): { disabled: boolean; title?: string } {
  return personId === signedInId ? { disabled: true, title: "You are signed in with this profile" } : { disabled: false };
}

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface WindowSize {
  width: number;
  height: number;
}

/** Keeps a menu of `height` starting at `top` inside the window's margins: above `control` when it fits there. */
function keepInside(top: number, height: number, win: WindowSize, control: Rect | null): number {
  if (top >= WINDOW_MARGIN && top + height <= win.height - WINDOW_MARGIN) return top;
  if (control && top + height > win.height - WINDOW_MARGIN) {
    const above = control.top - MENU_GAP - height;
    if (above >= WINDOW_MARGIN) return above;
  }
  return Math.max(WINDOW_MARGIN, Math.min(top, win.height - WINDOW_MARGIN - height));
}

/** The main menu: under the trigger, left-aligned with it, inside the window; above the trigger when it would reach below. */
export function placeMenu(trigger: Rect, height: number, win: WindowSize): { left: number; top: number } {
  const left = Math.max(WINDOW_MARGIN, Math.min(trigger.left, win.width - MENU_WIDTH - WINDOW_MARGIN));
  return { left, top: keepInside(trigger.bottom + MENU_GAP, height, win, trigger) };
}

/** The submenu: right of the "Move to" item, or left of it when it would pass the window's right margin. */
export function placeSubmenu(item: Rect, height: number, win: WindowSize): { left: number; top: number } {
  let left = item.right + MENU_GAP;
  if (left + SUBMENU_WIDTH > win.width - WINDOW_MARGIN) left = item.left - MENU_GAP - SUBMENU_WIDTH;
  left = Math.max(WINDOW_MARGIN, left);
  return { left, top: keepInside(Math.max(WINDOW_MARGIN, item.top - 5), height, win, null) };
}
