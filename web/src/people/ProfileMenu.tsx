// The actions menu of a person's row: edit, claim, move to a department or
// under a lead, the team-admin switch and delete. It shows only the choices
// its caller gives and reports the one taken; the caller decides who may do
// what and sends the commands.

import { Check, ChevronRight, EllipsisVertical } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { cn } from "../lib/cn";
import {
  filterTeams,
  MENU_WIDTH,
  moveGroups,
  offersMoveTo,
  placeMenu,
  placeSubmenu,
  SEARCH_FROM,
  sortTeams,
  SUBMENU_WIDTH,
  type MenuTeam,
} from "./profileMenuModel";
import "./profileMenu.css";

export interface ProfileMenuProps {
  name: string;
  onEdit: () => void;
  onDelete: () => void;
  canDelete: boolean;
  onClaim?: () => void;
  teams?: readonly MenuTeam[];
  currentTeamId?: string;
  currentLeadId?: string;
  onJoinTeam?: (teamId: string, leadId: string | null) => void;
  /** Offered at the foot of "Move to": on a file without departments the only way to make the first. */
  onNewDepartment?: () => void;
  admin?: { on: boolean; onToggle: () => void };
}

const Z_TOP = 2147483647;
const FOCUSABLE = 'input, [role="menuitem"]:not([disabled]), [role="menuitemcheckbox"]:not([disabled])';
const ITEM = "flex h-11 w-full cursor-pointer items-center gap-2 px-3 text-left text-[14px] leading-5 outline-none hover:bg-[rgb(var(--qv-tint)/0.08)] focus-visible:bg-[rgb(var(--qv-tint)/0.08)] disabled:cursor-default disabled:opacity-50";
const PANEL = "fixed flex flex-col rounded-[4px] border border-[var(--qv-border-strong)] bg-[var(--qv-212631)] py-1 font-manrope text-[var(--qv-FFFFFF)] shadow-lg";

type Place = { left: number; top: number };
const rectOf = (el: Element | null) => el?.getBoundingClientRect() ?? null;
const winSize = () => ({ width: window.innerWidth, height: window.innerHeight });

function focusables(root: HTMLElement | null): HTMLElement[] {
  return root ? [...root.querySelectorAll<HTMLElement>(FOCUSABLE)] : [];
}

/** Moves the focus through the fields and enabled items of `root`, wrapping around. */
function stepFocus(root: HTMLElement | null, step: 1 | -1) {
  const list = focusables(root);
  if (list.length === 0) return;
  const at = list.indexOf(document.activeElement as HTMLElement);
  const next = at < 0 ? (step > 0 ? 0 : list.length - 1) : (at + step + list.length) % list.length;
  list[next]!.focus();
}

// Events inside the menu stay out of the row the trigger sits in (its focus
// toggle and drag read presses and clicks through the portal).
const keepInside = { onPointerDown: (e: React.PointerEvent) => e.stopPropagation(), onClick: (e: React.MouseEvent) => e.stopPropagation() };

export function ProfileMenu({
  name,
  onEdit,
  onDelete,
  canDelete,
  onClaim,
  teams = [],
  currentTeamId = "",
  currentLeadId = "",
  onJoinTeam,
  onNewDepartment,
  admin,
}: ProfileMenuProps) {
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
  const offersMove = offersMoveTo(sorted.length, onJoinTeam != null, onNewDepartment != null);
  const groups = useMemo(
    () => moveGroups(withSearch ? filterTeams(sorted, query) : sorted, currentTeamId, currentLeadId, onJoinTeam != null),
    [sorted, withSearch, query, currentTeamId, currentLeadId, onJoinTeam],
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
  const leaveSub = () => setSubOpen(false);

  const item = (label: ReactNode, run: () => void, extra: Partial<React.ComponentProps<"button">> = {}) => (
    <button type="button" role="menuitem" className={ITEM} onClick={act(run)} onPointerEnter={leaveSub} {...extra}>
      {label}
    </button>
  );

  return (
    <>
      <button
        ref={triggerRef}
        type="button"
        data-profile-trigger=""
        aria-label={`Profile actions for ${name}`}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => (open ? close(false) : setOpen(true))}
        onKeyDown={(e) => {
          if (open && e.key === "Escape") {
            e.preventDefault();
            close(true);
          }
        }}
        className={cn(
          "flex size-6 shrink-0 cursor-pointer items-center justify-center rounded-[4px] outline-none",
          open ? "text-[var(--qv-FFFFFF)]" : "text-[var(--qv-696E8C)] hover:text-[var(--qv-FFFFFF)]",
        )}
      >
        <EllipsisVertical size={16} />
      </button>
      {open &&
        createPortal(
          <>
            <div
              ref={menuRef}
              role="menu"
              aria-label={`Profile actions for ${name}`}
              data-options-menu=""
              onKeyDown={onKey}
              {...keepInside}
              className={PANEL}
              style={{ width: MENU_WIDTH, zIndex: Z_TOP, left: place?.left ?? 0, top: place?.top ?? 0, visibility: place ? "visible" : "hidden" }}
            >
              {item("Edit…", onEdit)}
              {onClaim && item("This is me", onClaim)}
              {offersMove && (
                <button
                  ref={moveRef}
                  type="button"
                  role="menuitem"
                  data-team-menu-item=""
                  aria-haspopup="menu"
                  aria-expanded={subOpen}
                  className={cn(ITEM, subOpen && "bg-[rgb(var(--qv-tint)/0.08)]")}
                  onClick={() => setSubOpen(!subOpen)}
                  onPointerEnter={() => setSubOpen(true)}
                >
                  <span className="flex-1">Move to</span>
                  <ChevronRight size={14} className="text-[var(--qv-9D9FBE)]" />
                </button>
              )}
              {admin && (
                <>
                  <div role="separator" className="my-1 h-px bg-[var(--qv-3D4657)]" />
                  <button
                    type="button"
                    role="menuitemcheckbox"
                    aria-checked={admin.on}
                    className={ITEM}
                    onClick={admin.onToggle}
                    onPointerEnter={leaveSub}
                  >
                    <span className="flex-1">Admin</span>
                    <AdminSwitch on={admin.on} />
                  </button>
                </>
              )}
              <div role="separator" className="my-1 h-px bg-[var(--qv-3D4657)]" />
              {item(<span className="text-[#FF6B6B]">Delete…</span>, onDelete, {
                disabled: !canDelete,
                title: canDelete ? undefined : "You are signed in with this profile",
              })}
            </div>
            {subOpen && offersMove && onJoinTeam && (
              <div
                ref={subRef}
                role="menu"
                aria-label="Move to"
                data-team-submenu=""
                data-options-menu=""
                onKeyDown={onKey}
                {...keepInside}
                className={PANEL}
                style={{ width: SUBMENU_WIDTH, zIndex: Z_TOP, left: subPlace?.left ?? 0, top: subPlace?.top ?? 0, visibility: subPlace ? "visible" : "hidden" }}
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
                {sorted.length > 0 && (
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
                            onClick={act(() => onJoinTeam(e.teamId, e.leadId))}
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
                    {sorted.length > 0 && <div role="separator" className="my-1 h-px bg-[var(--qv-3D4657)]" />}
                    <button type="button" role="menuitem" className={ITEM} onClick={act(onNewDepartment)}>
                      <span className="w-4 shrink-0" />
                      <span className="min-w-0 flex-1 truncate">New Department…</span>
                    </button>
                  </>
                )}
              </div>
            )}
          </>,
          document.body,
        )}
    </>
  );
}

function AdminSwitch({ on }: { on: boolean }) {
  return (
    <span
      aria-hidden="true"
      className="relative h-5 w-9 shrink-0 rounded-full transition-colors duration-150"
      style={{ background: on ? "#00A49D" : "var(--qv-3D4657)" }}
    >
      <span className="absolute top-[2px] size-4 rounded-full bg-white transition-[left] duration-150" style={{ left: on ? 18 : 2 }} />
    </span>
  );
}
