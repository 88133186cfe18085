// The zone choices of the pickers, drawn from the catalogue with their offsets
// at a given moment, and the query test of the zone search ("kyiv", "+5:30",
// "gmt +2").

import { EXTRA_ZONES, MAIN_ZONES, zoneOffset, type ZoneRow } from "./timeZoneCatalogue";

export interface ZoneOption {
  value: string;
  label: string;
  /** The offset as the browser names it at that moment ("GMT+5:30"). */
  offset: string;
  minutes: number;
  /** Lower-case text the search looks in. */
  search: string;
}

function optionOf(zone: string, country: string, city: string, offset: { text: string; minutes: number }): ZoneOption {
  const search = [country, city, offset.text, offset.text.replace("GMT", ""), zone.replace(/_/g, " ")].join(" ").toLowerCase();
  return { value: zone, label: `${country}, ${city} (${offset.text})`, offset: offset.text, minutes: offset.minutes, search };
}

/** A zone outside the catalogue is named by its path: its first part as country, its last as city. */
function rowOutsideCatalogue(zone: string): ZoneRow {
  const parts = zone.split("/");
  return { zone, country: parts[0] ?? zone, city: (parts[parts.length - 1] ?? zone).replace(/_/g, " "), code: "" };
}

/**
 * The option list. The short list (`all` false) keeps one city for each
 * offset the main zones have at `date` (the first in catalogue order) and is
 * ordered by offset; the full list holds every zone, ordered by label. The
 * selected zone is always present.
 */
export function timeZoneOptions(selected: string, date: Date = new Date(), all = false): ZoneOption[] {
  const rows = all ? [...MAIN_ZONES, ...EXTRA_ZONES] : MAIN_ZONES;
  const seen = new Set<string>();
  const options: ZoneOption[] = [];
  const add = (r: ZoneRow, forced: boolean) => {
    const offset = zoneOffset(r.zone, date);
    if (!forced && !all && seen.has(offset.text)) return;
    seen.add(offset.text);
    options.push(optionOf(r.zone, r.country, r.city, offset));
  };
  const own = rows.find((r) => r.zone === selected);
  if (own) add(own, true);
  else if (selected !== "") add(rowOutsideCatalogue(selected), true);
  for (const r of rows) if (r.zone !== selected) add(r, false);
  if (all) return options.sort((a, b) => a.label.localeCompare(b.label));
  return options.sort((a, b) => a.minutes - b.minutes || a.label.localeCompare(b.label));
}

const OFFSET_QUERY = /^(gmt)?\s*[+-]\d/;

/** Whether the option answers the query: an offset query ("+5:30", "gmt -3") must name its offset exactly; any other text is looked up in its search text. */
export function matchesZoneQuery(option: ZoneOption, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (q === "") return true;
  if (OFFSET_QUERY.test(q)) {
    const wanted = q.replace("gmt", "").replace(/\s+/g, "");
    return option.offset.toLowerCase().replace("gmt", "") === wanted;
  }
  return option.search.includes(q);
}
