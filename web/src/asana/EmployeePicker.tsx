// The add-people dialog's picker: a search field that opens a list of the
// Asana users not on the timeline yet, each toggled by a click, and the
// chosen ones as removable chips below it.

import { Check, ChevronDown, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import type { AsanaUser } from "../transport/records";
import { searchUsers } from "./addEmployees";

export interface EmployeePickerProps {
  users: readonly AsanaUser[];
  loading: boolean;
  selected: ReadonlySet<string>;
  onToggle: (gid: string) => void;
}

export function EmployeePicker({ users, loading, selected, onToggle }: EmployeePickerProps) {
  const [search, setSearch] = useState("");
  const [open, setOpen] = useState(false);
  const boxRef = useRef<HTMLDivElement>(null);
  const shown = useMemo(() => searchUsers(users, search), [users, search]);
  const chosen = users.filter((u) => selected.has(u.gid));

  useEffect(() => {
    if (!open) return;
    const down = (e: PointerEvent) => {
      if (!boxRef.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("pointerdown", down, true);
    return () => document.removeEventListener("pointerdown", down, true);
  }, [open]);

  let empty: string | null = null;
  if (loading) empty = "Loading people…";
  else if (users.length === 0) empty = "Everybody in Asana is on the timeline already";
  else if (shown.length === 0) empty = "No people found";

  return (
    <div className="flex flex-col gap-2">
      <div ref={boxRef} className="relative">
        <div className="relative">
          <input
            aria-label="Search Employee"
            placeholder="Search Employee"
            autoComplete="off"
            value={search}
            onFocus={() => setOpen(true)}
            onClick={() => setOpen(true)}
            onChange={(e) => {
              setSearch(e.target.value);
              setOpen(true);
            }}
            className="h-8 w-full rounded-[4px] border border-[var(--qv-3D4657)] bg-[var(--qv-29303D)] pl-3 pr-8 text-[14px] text-[var(--qv-FFFFFF)] caret-[#00A49D] placeholder:text-[var(--qv-9D9FBE)] outline-none focus:border-[var(--qv-FFFFFF)]"
          />
          <ChevronDown size={16} className="pointer-events-none absolute right-2 top-2 text-[var(--qv-9D9FBE)]" />
        </div>
        {open && (
          <div
            data-employee-list=""
            className="absolute left-0 right-0 top-9 z-10 max-h-[240px] overflow-y-auto rounded-[4px] border border-[var(--qv-3D4657)] bg-[var(--qv-212631)] py-1"
          >
            {empty != null ? (
              <div className="px-3 py-2 text-[14px] text-[var(--qv-9D9FBE)]">{empty}</div>
            ) : (
              <ul role="listbox" aria-label="Asana people" aria-multiselectable="true">
                {shown.map((u) => {
                  const on = selected.has(u.gid);
                  return (
                    <li
                      key={u.gid}
                      role="option"
                      aria-selected={on}
                      onClick={() => onToggle(u.gid)}
                      className="flex cursor-pointer items-center gap-2 px-3 py-1.5 hover:bg-[rgb(var(--qv-tint)/0.04)]"
                    >
                      <span
                        aria-hidden="true"
                        className="flex size-4 shrink-0 items-center justify-center rounded-[3px] border border-[var(--qv-4F556D)]"
                        style={on ? { background: "#00A49D", borderColor: "#00A49D" } : undefined}
                      >
                        {on && <Check size={12} className="text-white" />}
                      </span>
                      <span className="flex min-w-0 flex-col">
                        <span className="truncate text-[14px] text-[var(--qv-FFFFFF)]">{u.name}</span>
                        {u.email && <span className="truncate text-[12px] text-[var(--qv-9D9FBE)]">{u.email}</span>}
                      </span>
                    </li>
                  );
                })}
              </ul>
            )}
          </div>
        )}
      </div>
      {chosen.length > 0 && (
        <ul aria-label="Selected employees" className="flex max-h-[104px] flex-wrap gap-1.5 overflow-y-auto">
          {chosen.map((u) => (
            <li
              key={u.gid}
              className="flex items-center gap-1 rounded-[4px] bg-[var(--qv-29303D)] py-0.5 pl-2 pr-1 text-[13px] text-[var(--qv-FFFFFF)]"
            >
              {u.name}
              <button
                type="button"
                aria-label={`Remove ${u.name}`}
                onClick={() => onToggle(u.gid)}
                className="flex size-5 cursor-pointer items-center justify-center rounded-[3px] text-[var(--qv-9D9FBE)] hover:bg-[var(--qv-313949)]"
              >
                <X size={12} />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
