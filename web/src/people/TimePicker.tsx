// A searchable list of the 96 quarter hours of a day, labelled in the
// display format; it takes and gives "HH:MM" texts.

import { useMemo } from "react";
import { formats } from "../clock/formats";
import { SearchableSelect } from "../ui/SearchableSelect";
import { matchesTimeQuery, snapToQuarter, timeOptions } from "./timeOptions";

export interface TimePickerProps {
  value: string;
  onChange: (value: string) => void;
  ariaLabel?: string;
  className?: string;
  disabled?: boolean;
}

export function TimePicker({ value, onChange, ariaLabel, className, disabled }: TimePickerProps) {
  const format = formats().timeFormat;
  const options = useMemo(() => timeOptions(format), [format]);
  return (
    <SearchableSelect
      value={snapToQuarter(value)}
      options={options}
      onChange={onChange}
      placeholder="Type a time"
      ariaLabel={ariaLabel}
      matches={matchesTimeQuery}
      className={className}
      disabled={disabled}
    />
  );
}
