// The department header's actions menu: which items it lists, in their
// fixed order, and where the 240 px card stands beside its button.

export interface DepartmentActions {
  onRename?: () => void;
  onNewDepartment?: () => void;
  onNewTeam?: () => void;
  onAddEmployees?: () => void;
  onDepartmentAdmin?: () => void;
  onDelete?: () => void;
}

export interface DepartmentMenuItem {
  label: string;
  run: () => void;
}

/** The offered actions as menu items, in the menu's order. */
export function departmentMenuItems(actions: DepartmentActions): DepartmentMenuItem[] {
  const entries: [string, (() => void) | undefined][] = [
    ["Rename…", actions.onRename],
    ["New Department…", actions.onNewDepartment],
    ["New Team…", actions.onNewTeam],
    ["Add Employees…", actions.onAddEmployees],
    ["Department admin…", actions.onDepartmentAdmin],
    ["Delete department…", actions.onDelete],
  ];
  return entries.filter((e): e is [string, () => void] => e[1] != null).map(([label, run]) => ({ label, run }));
}

export const MENU_WIDTH = 240;
const GAP = 4;
const EDGE = 8;

/**
 * 4 px below the button, its left edge at the button's but no further right
 * than the window width minus 248; above the button when it would leave the
 * window below, and kept inside the window either way.
 */
export function departmentMenuPlace(
  button: { left: number; top: number; bottom: number },
  menuHeight: number,
  window: { width: number; height: number },
): { left: number; top: number } {
  const left = Math.max(EDGE, Math.min(button.left, window.width - MENU_WIDTH - EDGE));
  let top = button.bottom + GAP;
  if (top + menuHeight > window.height - EDGE) top = button.top - GAP - menuHeight;
  top = Math.max(EDGE, Math.min(top, window.height - menuHeight - EDGE));
  return { left, top };
}
