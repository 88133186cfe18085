// A labelled row of the account card's settings, and the time field over a
// minute count that two of them use.

import { TimePicker } from "../people/TimePicker";
import { minutesText, readClock } from "../people/timeOptions";

export function Row({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="flex items-start gap-2">
      <span className="w-[104px] shrink-0 pt-[6px] text-[14px] text-[var(--qv-9D9FBE)]">{label}</span>
      <div className="flex min-w-0 flex-1 flex-col gap-1">{children}</div>
    </div>
  );
}

/** A time field over a minute count, calling back only when the minutes change. */
export function MinutesField({ value, onChange, label }: { value: number; onChange: (minutes: number) => void; label: string }) {
  return (
    <TimePicker
      value={minutesText(value)}
      ariaLabel={label}
      onChange={(text) => {
        const m = readClock(text);
        if (m != null && m !== value) onChange(m);
      }}
    />
  );
}
