// The actions menu of a person's row: edit, claim, move to a department or
// under a lead, the team-admin switch and delete. It shows only the choices
// its caller gives and reports the one taken; the caller decides who may do
// what and sends the commands.

import { ChevronRight, EllipsisVertical } from "lucide-react";
import type { ReactNode } from "react";
import { createPortal } from "react-dom";
import { cn } from "../lib/cn";
import { ITEM, keepInside, PANEL, Z_TOP } from "./menuPanel";
import { MoveToSubmenu } from "./MoveToSubmenu";
import { MENU_WIDTH, type MenuTeam } from "./profileMenuModel";
import { useProfileMenu } from "./useProfileMenu";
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
  const m = useProfileMenu({ teams, currentTeamId, currentLeadId, canJoin: onJoinTeam != null, canMakeDepartment: onNewDepartment != null });
  const { triggerRef, menuRef, moveRef, subRef } = m.refs;
  const { open, setOpen, close, subOpen, setSubOpen, place, onKey, act } = m;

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
              {m.offersMove && (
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
            {subOpen && m.offersMove && onJoinTeam && (
              <MoveToSubmenu
                subRef={subRef}
                place={m.subPlace}
                onKey={onKey}
                withSearch={m.withSearch}
                query={m.query}
                setQuery={m.setQuery}
                anyTeam={m.sorted.length > 0}
                groups={m.groups}
                onJoin={(teamId, leadId) => act(() => onJoinTeam(teamId, leadId))()}
                onNewDepartment={onNewDepartment && act(onNewDepartment)}
              />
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
