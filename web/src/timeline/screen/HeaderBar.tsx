// The bar above the timeline: wordmark and updates bell, task search,
// "Back in Today", the undo buttons and the account button.

import { X } from "lucide-react";
import { useRef, type ReactNode } from "react";
import { Wordmark } from "../../signin/Wordmark";

export interface HeaderBarProps {
  onBackToToday: () => void;
  /** The updates bell, for a signed-in viewer. */
  bell?: ReactNode;
  /** The undo and redo buttons, for a signed-in viewer. */
  undo?: ReactNode;
  search?: { text: string; onChange: (text: string) => void; onEnter: () => void };
  /** The account button, for a signed-in viewer. */
  account?: ReactNode;
}

function Magnifier() {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" className="shrink-0 text-[var(--qv-9D9FBE)]">
      <circle cx="7" cy="7" r="4.75" fill="none" stroke="currentColor" strokeWidth="1.5" />
      <path d="M10.5 10.5 14 14" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" />
    </svg>
  );
}

export function HeaderBar({ onBackToToday, bell, search, undo, account }: HeaderBarProps) {
  const inputRef = useRef<HTMLInputElement>(null);
  return (
    <header className="flex items-center border-b border-[var(--qv-313949)] px-5 py-4 font-manrope">
      <div className="flex shrink-0 items-center gap-6 text-[18px] leading-6 text-[var(--qv-FFFFFF)]">
        <span className="select-none">
          <Wordmark />
        </span>
        {bell}
      </div>
      <div className="flex min-w-0 flex-1 justify-center px-6">
        {search && (
          <div className="group flex h-8 w-[600px] min-w-0 shrink items-center gap-2 rounded-[4px] border border-[var(--qv-3D4657)] bg-[var(--qv-29303D)] px-3 focus-within:border-[var(--qv-FFFFFF)] focus-within:bg-transparent">
            <Magnifier />
            <input
              ref={inputRef}
              aria-label="Search tasks"
              placeholder="Search tasks"
              spellCheck={false}
              value={search.text}
              onChange={(e) => search.onChange(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Escape") {
                  search.onChange("");
                  inputRef.current?.blur();
                } else if (e.key === "Enter") {
                  search.onEnter();
                }
              }}
              className="min-w-0 flex-1 bg-transparent text-[14px] text-[var(--qv-FFFFFF)] caret-[#00A49D] outline-none placeholder:text-[var(--qv-9D9FBE)]"
            />
            {search.text !== "" && (
              <button type="button" aria-label="Clear search" onClick={() => search.onChange("")} className="cursor-pointer text-[var(--qv-9D9FBE)]">
                <X size={14} />
              </button>
            )}
          </div>
        )}
      </div>
      <div className="flex shrink-0 items-center gap-6">
        <button
          type="button"
          onClick={onBackToToday}
          className="h-8 cursor-pointer rounded-[4px] px-3 text-[14px] text-[var(--qv-9D9FBE)]"
          style={{ border: "1.2px solid var(--qv-3D4657)" }}
        >
          Back in Today
        </button>
        {undo}
        {account}
      </div>
    </header>
  );
}
