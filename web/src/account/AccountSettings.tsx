// The settings rows of the account card: the person's zone, time format,
// timeline view and day edge, the team's planning cutoff for admins, and
// the app theme.

import { useMemo } from "react";
import { matchesZoneQuery, timeZoneOptions } from "../clock/zoneOptions";
import { SearchableSelect } from "../ui/SearchableSelect";
import type { CardProps } from "./AccountCard";
import { DayEdgeSetting } from "./DayEdgeSetting";
import { MinutesField, Row } from "./SettingRow";

const TIME_FORMATS = [
  { value: "24", label: "24 hours (15:45)" },
  { value: "12", label: "12 hours (3:45 PM)" },
];
const THEMES = [
  { value: "light", label: "Light" },
  { value: "dark", label: "Dark" },
];
const VIEWS = [
  { value: "days", label: "Days" },
  { value: "hours", label: "Hours" },
];

export function AccountSettings(p: CardProps) {
  const zoneOptions = useMemo(() => timeZoneOptions(p.timeZone.value), [p.timeZone.value]);
  return (
    <div className="flex flex-col gap-3 border-t border-[var(--qv-313949)] p-4">
      <Row label="Timezone">
        <SearchableSelect
          value={p.timeZone.value}
          options={zoneOptions}
          onChange={p.timeZone.onChange}
          ariaLabel="Timezone"
          placeholder="Country, city or GMT"
          matches={matchesZoneQuery}
        />
      </Row>
      <Row label="Time format">
        <SearchableSelect
          value={p.formats.time}
          options={TIME_FORMATS}
          searchable={false}
          ariaLabel="Time format"
          onChange={(v) => p.formats.onChange(v === "12" ? "12" : "24")}
        />
      </Row>
      <Row label="Timeline view">
        <SearchableSelect
          value={p.view.hours ? "hours" : "days"}
          options={VIEWS}
          searchable={false}
          ariaLabel="Timeline view"
          onChange={(v) => {
            if ((v === "hours") !== p.view.hours) p.view.onChange(v === "hours");
          }}
        />
      </Row>
      {p.myDayEdge && <DayEdgeSetting edge={p.myDayEdge} message={p.edgeMessage} setMessage={p.setEdgeMessage} />}
      {p.planningEdge && (
        <Row label="Breaks planning">
          <MinutesField value={p.planningEdge.value} label="Breaks planning" onChange={p.planningEdge.onChange} />
          <div className="text-[12px] text-[var(--qv-9D9FBE)]">After this daily cutoff in your time zone, the team can't change offline periods.</div>
        </Row>
      )}
      <Row label="App theme">
        <SearchableSelect
          value={p.theme.value}
          options={THEMES}
          searchable={false}
          ariaLabel="App theme"
          onChange={(v) => p.theme.onChange(v === "light" ? "light" : "dark")}
        />
      </Row>
    </div>
  );
}
