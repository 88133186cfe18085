// What the profile menu and its "Move to" submenu share: the look of a
// panel and its items, and the walk of the focus through their items.

export const Z_TOP = 2147483647;
export const ITEM =
  "flex h-11 w-full cursor-pointer items-center gap-2 px-3 text-left text-[14px] leading-5 outline-none hover:bg-[rgb(var(--qv-tint)/0.08)] focus-visible:bg-[rgb(var(--qv-tint)/0.08)] disabled:cursor-default disabled:opacity-50";
export const PANEL =
  "fixed flex flex-col rounded-[4px] border border-[var(--qv-border-strong)] bg-[var(--qv-212631)] py-1 font-manrope text-[var(--qv-FFFFFF)] shadow-lg";

const FOCUSABLE = 'input, [role="menuitem"]:not([disabled]), [role="menuitemcheckbox"]:not([disabled])';

export type Place = { left: number; top: number };
export const rectOf = (el: Element | null) => el?.getBoundingClientRect() ?? null;
export const winSize = () => ({ width: window.innerWidth, height: window.innerHeight });

export function focusables(root: HTMLElement | null): HTMLElement[] {
  return root ? [...root.querySelectorAll<HTMLElement>(FOCUSABLE)] : [];
}

/** Moves the focus through the fields and enabled items of `root`, wrapping around. */
export function stepFocus(root: HTMLElement | null, step: 1 | -1) {
  const list = focusables(root);
  if (list.length === 0) return;
  const at = list.indexOf(document.activeElement as HTMLElement);
  const next = at < 0 ? (step > 0 ? 0 : list.length - 1) : (at + step + list.length) % list.length;
  list[next]!.focus();
}

// Events inside the menu stay out of the row the trigger sits in (its focus
// toggle and drag read presses and clicks through the portal).
export const keepInside = {
  onPointerDown: (e: React.PointerEvent) => e.stopPropagation(),
  onClick: (e: React.MouseEvent) => e.stopPropagation(),
};
