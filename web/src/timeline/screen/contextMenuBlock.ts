// After a right click cancels a gesture, the context menu that follows is
// swallowed for a moment so it neither opens nor toggles a lock.

let blockedUntil = 0;

export function blockContextMenus(ms = 800): void {
  blockedUntil = Date.now() + ms;
}

export function contextMenusBlocked(): boolean {
  return Date.now() < blockedUntil;
}
