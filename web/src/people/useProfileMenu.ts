// The profile menu's open state: the menu and its "Move to" submenu, where
// each is placed, the search of the submenu, the keys that move through
// them and the presses outside that close them.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { focusables, rectOf, stepFocus, winSize, type Place } from "./menuPanel";
import { filterTeams, moveGroups, offersMoveTo, placeMenu, placeSubmenu, SEARCH_FROM, sortTeams, type MenuTeam } from "./profileMenuModel";

export interface ProfileMenuChoices {
  teams: readonly MenuTeam[];
  currentTeamId: string;
  currentLeadId: string;
  canJoin: boolean;
  canMakeDepartment: boolean;
}

export function useProfileMenu({ teams, currentTeamId, currentLeadId, canJoin, canMakeDepartment }: ProfileMenuChoices) {
  const triggerRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const moveRef = useRef<HTMLButtonElement>(null);
  const subRef = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const [subOpen, setSubOpenState] = useState(false);
  const [query, setQuery] = useState("");
  const [place, setPlace] = useState<Place | null>(null);
  const [subPlace, setSubPlace] = useState<Place | null>(null);
  const subFocusOnOpen = useRef(false);

  const setSubOpen = useCallback((next: boolean) => {
    setSubOpenState((was) => {
      if (was !== next) {
        setQuery("");
        setSubPlace(null);
      }
      return next;
    });
  }, []);

  const close = useCallback(
    (refocus: boolean) => {
      setOpen(false);
      setSubOpen(false);
      setPlace(null);
      if (refocus) triggerRef.current?.focus();
    },
    [setSubOpen],
  );

  const sorted = useMemo(() => sortTeams(teams), [teams]);
  const withSearch = sorted.length >= SEARCH_FROM;
  // A submenu with nothing to choose is never opened: without departments
  // "Move to" shows only when a department can be made from it.
  const offersMove = offersMoveTo(sorted.length, canJoin, canMakeDepartment);
  const groups = useMemo(
    () => moveGroups(withSearch ? filterTeams(sorted, query) : sorted, currentTeamId, currentLeadId, canJoin),
    [sorted, withSearch, query, currentTeamId, currentLeadId, canJoin],
  );

  // The menu is placed once its height is known, and again on a resize (which closes the submenu).
  useLayoutEffect(() => {
    if (!open) return;
    const update = () => {
      const t = rectOf(triggerRef.current);
      const m = menuRef.current;
      if (t && m) setPlace(placeMenu(t, m.offsetHeight, winSize()));
    };
    update();
    const onResize = () => {
      setSubOpen(false);
      update();
    };
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, [open, setSubOpen]);

  useLayoutEffect(() => {
    if (!subOpen) return;
    const item = rectOf(moveRef.current);
    const s = subRef.current;
    if (item && s) setSubPlace(placeSubmenu(item, s.offsetHeight, winSize()));
  }, [subOpen, groups.length, query]);

  // Opening focuses the first enabled item; a submenu opened by a key focuses its field or first item.
  const placed = place != null;
  useEffect(() => {
    if (open && placed) focusables(menuRef.current).at(0)?.focus();
  }, [open, placed]);
  useEffect(() => {
    if (!subOpen || !subPlace || !subFocusOnOpen.current) return;
    subFocusOnOpen.current = false;
    focusables(subRef.current).at(0)?.focus();
  }, [subOpen, subPlace]);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      const t = e.target as Node;
      if ([menuRef, subRef, triggerRef].some((r) => r.current?.contains(t))) return;
      close(false);
    };
    document.addEventListener("pointerdown", onDown, true);
    return () => document.removeEventListener("pointerdown", onDown, true);
  }, [open, close]);

  const inSub = () => subRef.current?.contains(document.activeElement) === true;

  const onKey = (e: KeyboardEvent) => {
    const inField = (e.target as Element).tagName === "INPUT";
    if (e.key === "Escape" || (e.key === "ArrowLeft" && inSub() && !inField)) {
      e.preventDefault();
      e.stopPropagation();
      if (inSub()) {
        setSubOpen(false);
        moveRef.current?.focus();
      } else close(true);
    } else if ((e.key === "ArrowRight" || e.key === "Enter") && e.target === moveRef.current) {
      e.preventDefault();
      e.stopPropagation();
      subFocusOnOpen.current = true;
      setSubOpen(true);
    } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      e.stopPropagation();
      stepFocus(inSub() ? subRef.current : menuRef.current, e.key === "ArrowDown" ? 1 : -1);
    }
  };

  /** Every item but the admin switch closes the menu before its action. */
  const act = (run: () => void) => () => {
    close(false);
    run();
  };

  return {
    refs: { triggerRef, menuRef, moveRef, subRef },
    open,
    setOpen,
    close,
    subOpen,
    setSubOpen,
    place,
    subPlace,
    query,
    setQuery,
    sorted,
    withSearch,
    offersMove,
    groups,
    onKey,
    act,
  };
}
