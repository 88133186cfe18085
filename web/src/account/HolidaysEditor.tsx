// The team's holidays in the account card: who works on them, and the dates
// as chips. Every change hands the whole new value on at once.

import { ChevronDown, X } from "lucide-react";
import { useState } from "react";
import type { HolidayMode, TeamHolidays } from "../transport/records";
import { SearchableSelect } from "../ui/SearchableSelect";
import { holidayChipText, readHolidayRange } from "./holidayInput";

export interface HolidaysEditorProps {
  value: TeamHolidays;
  people: readonly { id: string; name: string }[];
  onChange: (next: TeamHolidays) => void;
}

const MODES: { value: HolidayMode; label: string }[] = [
  { value: "none", label: "No one works on holidays" },
  { value: "some", label: "Some people work on holidays" },
  { value: "everyone", label: "Everyone works on holidays" },
];
const SPANS = [
  { value: "day", label: "One day" },
  { value: "range", label: "Range" },
];

function Chip({ text, onRemove }: { text: string; onRemove: () => void }) {
  return (
    <span data-holiday-chip="" className="flex h-7 items-center gap-1 rounded-full bg-[var(--qv-29303D)] pl-3 pr-1 text-[13px] text-[var(--qv-FFFFFF)]">
      <span>{text}</span>
      <button type="button" aria-label={`Remove ${text}`} onClick={onRemove} className="flex size-5 cursor-pointer items-center justify-center text-[var(--qv-9D9FBE)]">
        <X size={12} />
      </button>
    </span>
  );
}

function AddChip({ onClick }: { onClick: () => void }) {
  return (
    <button type="button" onClick={onClick} className="h-7 cursor-pointer rounded-full border border-dashed border-[var(--qv-3D4657)] px-3 text-[13px] text-[var(--qv-9D9FBE)]">
      + Add
    </button>
  );
}

const fieldClass =
  "h-8 w-[84px] rounded-[4px] border border-[var(--qv-3D4657)] bg-[var(--qv-29303D)] px-2 text-[14px] text-[var(--qv-FFFFFF)] outline-none placeholder:text-[var(--qv-9D9FBE)] focus:border-[var(--qv-FFFFFF)]";

export function HolidaysEditor({ value, people, onChange }: HolidaysEditorProps) {
  const [expanded, setExpanded] = useState(false);
  const [adding, setAdding] = useState(false);
  const [picking, setPicking] = useState(false);
  const [span, setSpan] = useState<"day" | "range">("day");
  const [from, setFrom] = useState("");
  const [to, setTo] = useState("");
  const [addError, setAddError] = useState<string | null>(null);

  const nameOf = (id: string) => people.find((p) => p.id === id)?.name ?? id;
  const addRange = () => {
    const range = readHolidayRange(from, span === "range" ? to : null);
    if (typeof range === "string") {
      setAddError(range);
      return;
    }
    onChange({ ...value, ranges: [...value.ranges, range] });
    setFrom("");
    setTo("");
    setAddError(null);
    setAdding(false);
  };

  return (
    <div className="border-t border-[var(--qv-313949)]">
      <button
        type="button"
        aria-expanded={expanded}
        onClick={() => setExpanded((v) => !v)}
        className="flex h-11 w-full cursor-pointer items-center justify-between px-4 text-[14px] text-[var(--qv-FFFFFF)]"
      >
        Holidays management
        <ChevronDown size={16} className={expanded ? "rotate-180" : undefined} />
      </button>
      {expanded && (
        <div className="flex flex-col gap-3 px-4 pb-4 text-[14px]">
          <div className="flex items-center gap-2">
            <span className="w-[104px] shrink-0 text-[var(--qv-9D9FBE)]">Who works on holidays</span>
            <SearchableSelect
              value={value.mode}
              options={MODES}
              searchable={false}
              ariaLabel="Who works on holidays"
              onChange={(mode) => onChange({ ...value, mode: mode as HolidayMode })}
            />
          </div>
          {value.mode === "some" && (
            <div className="flex flex-col gap-2">
              <span className="text-[var(--qv-9D9FBE)]">Those who work</span>
              <div className="flex flex-wrap gap-2">
                {value.workers.map((id) => (
                  <Chip key={id} text={nameOf(id)} onRemove={() => onChange({ ...value, workers: value.workers.filter((w) => w !== id) })} />
                ))}
                <AddChip onClick={() => setPicking((v) => !v)} />
              </div>
              {picking && (
                <div className="flex flex-col gap-1">
                  <span className="text-[12px] text-[var(--qv-9D9FBE)]">Add those you won't miss</span>
                  <SearchableSelect
                    value=""
                    options={people.filter((p) => !value.workers.includes(p.id)).map((p) => ({ value: p.id, label: p.name }))}
                    ariaLabel="Add a person who works on holidays"
                    placeholder="Write a name"
                    onChange={(id) => {
                      onChange({ ...value, workers: [...value.workers, id] });
                      setPicking(false);
                    }}
                  />
                </div>
              )}
            </div>
          )}
          {value.mode !== "everyone" && (
            <div className="flex flex-col gap-2">
              <span className="text-[var(--qv-9D9FBE)]">Holidays</span>
              <div className="flex flex-wrap gap-2">
                {value.ranges.map((r, i) => (
                  <Chip key={`${i}:${r.join("/")}`} text={holidayChipText(r)} onRemove={() => onChange({ ...value, ranges: value.ranges.filter((_, j) => j !== i) })} />
                ))}
                <AddChip onClick={() => setAdding((v) => !v)} />
              </div>
              {adding && (
                <div className="flex flex-col gap-2" role="group" aria-label="Add a holiday">
                  <span className="text-[12px] text-[var(--qv-9D9FBE)]">Add a holiday</span>
                  <div className="flex items-center gap-2">
                    <div className="w-[92px] shrink-0">
                      <SearchableSelect value={span} options={SPANS} searchable={false} ariaLabel="One day or a range" onChange={(v) => setSpan(v as "day" | "range")} />
                    </div>
                    <input aria-label="From" placeholder="DD / MM" value={from} onChange={(e) => setFrom(e.target.value)} className={fieldClass} />
                    {span === "range" && <input aria-label="To" placeholder="DD / MM" value={to} onChange={(e) => setTo(e.target.value)} className={fieldClass} />}
                    <button type="button" onClick={addRange} className="h-8 cursor-pointer rounded-[4px] bg-[#00A49D] px-3 text-[14px] text-white">
                      Add
                    </button>
                  </div>
                  {addError && (
                    <div role="alert" className="text-[12px] text-[#FF6B6B]">
                      {addError}
                    </div>
                  )}
                </div>
              )}
            </div>
          )}
        </div>
      )}
    </div>
  );
}
