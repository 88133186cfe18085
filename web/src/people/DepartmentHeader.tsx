// A department's line in the people column: its branch toggle, its name
// (edited in place when renamed) over the word "Department", and its actions
// menu. The whole line takes a dragged person; the part over the track is empty.

import { MoreHorizontal } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import type { Team } from "../transport/records";
import { TreeToggle } from "../timeline/screen/TreeToggle";
import { renamedTo } from "../timeline/edits/columnActions";
import { departmentMenuItems, departmentMenuPlace, MENU_WIDTH, type DepartmentActions } from "./departmentMenu";

export const DEPARTMENT_NAME_MAX = 40;

export interface DepartmentHeaderProps extends Omit<DepartmentActions, "onRename"> {
  team: Team;
  open: boolean;
  onToggle: () => void;
  /** A dragged person is over the header. */
  dropActive?: boolean;
  /** Given when renaming is offered: called with the new trimmed name, only when it differs. */
  onRename?: (name: string) => void;
}

export function DepartmentHeader(props: DepartmentHeaderProps) {
  const { team, open, onToggle, dropActive = false, onRename } = props;
  const [renaming, setRenaming] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const items = departmentMenuItems({ ...props, onRename: onRename ? () => setRenaming(true) : undefined });
  const label = `Department actions for ${team.name}`;
  return (
    <div
      data-department-header={team.id}
      className="group/dept flex h-16 font-manrope"
      style={{ background: dropActive ? "rgb(var(--qv-tint) / 0.08)" : undefined }}
    >
      <div
        data-department-label=""
        className="relative flex shrink-0 items-center gap-2 border-b border-[var(--qv-313949)] px-4"
        style={{ width: "var(--timeline-label-w, 312px)" }}
      >
        <TreeToggle open={open} label={team.name} onToggle={onToggle} />
        <div className="flex min-w-0 flex-1 flex-col">
          {renaming && onRename ? (
            <RenameField
              name={team.name}
              onDone={(typed) => {
                setRenaming(false);
                const name = typed == null ? null : renamedTo(team.name, typed);
                if (name != null) onRename(name);
              }}
            />
          ) : (
            <span className="truncate text-[16px] font-semibold leading-6 text-[var(--qv-FFFFFF)]">{team.name}</span>
          )}
          <span className="text-[12px] leading-4 text-[var(--qv-9D9FBE)]">Department</span>
        </div>
        {items.length > 0 && (
          <button
            ref={buttonRef}
            type="button"
            aria-label={label}
            aria-haspopup="menu"
            aria-expanded={menuOpen}
            className={`flex h-7 w-7 shrink-0 cursor-pointer items-center justify-center rounded-[4px] text-[var(--qv-9D9FBE)] transition-opacity duration-150 hover:bg-[var(--qv-313949)] focus-visible:opacity-100 group-hover/dept:opacity-100 ${menuOpen ? "opacity-100" : "opacity-0"}`}
            onClick={() => setMenuOpen((o) => !o)}
          >
            <MoreHorizontal size={16} />
          </button>
        )}
      </div>
      <div className="min-w-0 flex-1 border-b border-[var(--qv-313949)]" />
      {menuOpen && buttonRef.current && (
        <DepartmentMenu
          anchor={buttonRef.current}
          label={label}
          items={items}
          onClose={() => setMenuOpen(false)}
        />
      )}
    </div>
  );
}

function RenameField({ name, onDone }: { name: string; onDone: (typed: string | null) => void }) {
  const [text, setText] = useState(name);
  const ref = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  const finish = (typed: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(typed);
  };
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  return (
    <input
      ref={ref}
      aria-label="Team name"
      maxLength={DEPARTMENT_NAME_MAX}
      value={text}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          finish(text);
        } else if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          finish(null);
        }
      }}
      onBlur={() => finish(text)}
      className="h-6 w-full rounded-[4px] border border-[var(--qv-4F556D)] bg-[var(--qv-181C23)] px-1 text-[16px] leading-6 text-[var(--qv-FFFFFF)] outline-none focus:border-[#00A49D]"
    />
  );
}

function DepartmentMenu({
  anchor,
  label,
  items,
  onClose,
}: {
  anchor: HTMLElement;
  label: string;
  items: { label: string; run: () => void }[];
  onClose: () => void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  useLayoutEffect(() => {
    const r = anchor.getBoundingClientRect();
    setPlace(departmentMenuPlace(r, ref.current?.offsetHeight ?? 0, { width: window.innerWidth, height: window.innerHeight }));
  }, [anchor]);
  useEffect(() => {
    const down = (e: PointerEvent) => {
      const t = e.target as Node;
      if (!ref.current?.contains(t) && !anchor.contains(t)) onClose();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    document.addEventListener("pointerdown", down, true);
    document.addEventListener("keydown", key);
    return () => {
      document.removeEventListener("pointerdown", down, true);
      document.removeEventListener("keydown", key);
    };
  }, [anchor, onClose]);
  return createPortal(
    <div
      ref={ref}
      role="menu"
      aria-label={label}
      className="fixed z-50 rounded-[8px] border border-[var(--qv-313949)] bg-[var(--qv-212631)] py-1 font-manrope shadow-[0_8px_24px_rgba(0,0,0,0.45)]"
      style={{ width: MENU_WIDTH, left: place?.left ?? -9999, top: place?.top ?? -9999 }}
    >
      {items.map((item) => (
        <button
          key={item.label}
          type="button"
          role="menuitem"
          className="block h-9 w-full cursor-pointer px-4 text-left text-[14px] text-[var(--qv-FFFFFF)] hover:bg-[var(--qv-313949)]"
          onClick={() => {
            onClose();
            item.run();
          }}
        >
          {item.label}
        </button>
      ))}
    </div>,
    document.body,
  );
}
