// The chevron that opens or closes a branch of the people tree.

import { ChevronDown, ChevronRight } from "lucide-react";

export function TreeToggle({ open, label, onToggle }: { open: boolean; label: string; onToggle: () => void }) {
  const verb = open ? "Collapse" : "Expand";
  return (
    <button
      type="button"
      data-tree-toggle=""
      aria-label={`${verb} ${label}`}
      aria-expanded={open}
      title={verb}
      className="flex h-4 w-4 cursor-pointer items-center justify-center rounded-[2px] text-[var(--qv-9D9FBE)] hover:text-[var(--qv-FFFFFF)]"
      onClick={(e) => {
        e.stopPropagation();
        onToggle();
      }}
    >
      {open ? <ChevronDown size={16} /> : <ChevronRight size={16} />}
    </button>
  );
}
