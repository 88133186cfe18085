// A text shown as a button that turns into a field when pressed; Enter or
// leaving the field saves, Escape gives up. The save's answer (null or an
// error text) decides whether editing ends.

import { useEffect, useRef, useState } from "react";
import { cn } from "../lib/cn";

export interface InlineEditFieldProps {
  label: string;
  value: string;
  placeholder: string;
  maxLength: number;
  required?: boolean;
  className?: string;
  onSave?: (text: string) => Promise<string | null>;
}

export function InlineEditField({ label, value, placeholder, maxLength, required = false, className, onSave }: InlineEditFieldProps) {
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(value);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);
  // Enter saves and then the field loses focus: one save only.
  const savingRef = useRef(false);

  useEffect(() => {
    if (editing) inputRef.current?.focus();
  }, [editing]);

  const save = async () => {
    if (savingRef.current) return;
    const text = draft.trim();
    if (!onSave || text === value.trim()) {
      setEditing(false);
      return;
    }
    if (required && text === "") {
      setError(`${label} can't be empty`);
      return;
    }
    savingRef.current = true;
    setSaving(true);
    const answer = await onSave(text);
    savingRef.current = false;
    setSaving(false);
    setError(answer);
    if (answer == null) setEditing(false);
  };

  if (!editing || !onSave) {
    return (
      <button
        type="button"
        disabled={!onSave}
        aria-label={`Edit ${label.toLowerCase()}`}
        onClick={() => {
          setDraft(value);
          setError(null);
          setEditing(true);
        }}
        className={cn("block w-full min-w-0 cursor-pointer truncate text-left disabled:cursor-default", className)}
      >
        {value !== "" ? value : <span className="opacity-60">{placeholder}</span>}
      </button>
    );
  }
  return (
    <div className="flex min-w-0 flex-col gap-1">
      <input
        ref={inputRef}
        aria-label={label}
        value={draft}
        maxLength={maxLength}
        placeholder={placeholder}
        disabled={saving}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={() => void save()}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            void save();
          } else if (e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            setError(null);
            setEditing(false);
          }
        }}
        className={cn(
          "w-full min-w-0 rounded-[4px] border border-[var(--qv-3D4657)] bg-transparent px-2 text-[var(--qv-FFFFFF)] caret-[#00A49D] outline-none focus:border-[var(--qv-FFFFFF)]",
          className,
        )}
      />
      {error && <div className="text-[12px] text-[#FF6B6B]">{error}</div>}
    </div>
  );
}
