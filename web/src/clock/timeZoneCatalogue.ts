// The built-in catalogue of time zones with their countries, cities and flag
// codes, and the texts of the local time badge next to a person's avatar.

export interface ZoneRow {
  zone: string;
  country: string;
  city: string;
  /** ISO 3166-1 alpha-2 code in lower case; "/flags/<code>.svg" is its flag. */
  code: string;
}

const row = (zone: string, country: string, city: string, code: string): ZoneRow => ({ zone, country, city, code });

/** One city for most offsets of the world; the short zone list is drawn from it. */
export const MAIN_ZONES: readonly ZoneRow[] = [
  row("Europe/Madrid", "Spain", "Madrid", "es"),
  row("Europe/London", "United Kingdom", "London", "gb"),
  row("Europe/Kyiv", "Ukraine", "Kyiv", "ua"),
  row("America/New_York", "United States", "Washington", "us"),
  row("America/Chicago", "United States", "Chicago", "us"),
  row("America/Denver", "United States", "Denver", "us"),
  row("America/Los_Angeles", "United States", "Los Angeles", "us"),
  row("America/Anchorage", "United States", "Anchorage", "us"),
  row("Pacific/Honolulu", "United States", "Honolulu", "us"),
  row("America/Mexico_City", "Mexico", "Mexico City", "mx"),
  row("America/Sao_Paulo", "Brazil", "Brasília", "br"),
  row("America/Argentina/Buenos_Aires", "Argentina", "Buenos Aires", "ar"),
  row("America/Caracas", "Venezuela", "Caracas", "ve"),
  row("America/St_Johns", "Canada", "St. John's", "ca"),
  row("America/Nuuk", "Greenland", "Nuuk", "gl"),
  row("Atlantic/Cape_Verde", "Cape Verde", "Praia", "cv"),
  row("Europe/Istanbul", "Turkey", "Ankara", "tr"),
  row("Asia/Tehran", "Iran", "Tehran", "ir"),
  row("Asia/Dubai", "United Arab Emirates", "Abu Dhabi", "ae"),
  row("Asia/Kabul", "Afghanistan", "Kabul", "af"),
  row("Asia/Karachi", "Pakistan", "Islamabad", "pk"),
  row("Asia/Kolkata", "India", "New Delhi", "in"),
  row("Asia/Kathmandu", "Nepal", "Kathmandu", "np"),
  row("Asia/Dhaka", "Bangladesh", "Dhaka", "bd"),
  row("Asia/Yangon", "Myanmar", "Naypyidaw", "mm"),
  row("Asia/Ho_Chi_Minh", "Vietnam", "Hanoi", "vn"),
  row("Asia/Shanghai", "China", "Beijing", "cn"),
  row("Asia/Tokyo", "Japan", "Tokyo", "jp"),
  row("Australia/Darwin", "Australia", "Darwin", "au"),
  row("Australia/Sydney", "Australia", "Canberra", "au"),
  row("Australia/Brisbane", "Australia", "Brisbane", "au"),
  row("Australia/Adelaide", "Australia", "Adelaide", "au"),
  row("Pacific/Fiji", "Fiji", "Suva", "fj"),
  row("Pacific/Auckland", "New Zealand", "Wellington", "nz"),
  row("Pacific/Niue", "Niue", "Alofi", "nu"),
];

/** Further capitals, offered in the full list only. */
export const EXTRA_ZONES: readonly ZoneRow[] = [
  row("Europe/Warsaw", "Poland", "Warsaw", "pl"),
  row("Europe/Belgrade", "Serbia", "Belgrade", "rs"),
  row("Europe/Minsk", "Belarus", "Minsk", "by"),
  row("Europe/Moscow", "Russia", "Moscow", "ru"),
  row("Asia/Yekaterinburg", "Russia", "Yekaterinburg", "ru"),
  row("Asia/Novosibirsk", "Russia", "Novosibirsk", "ru"),
  row("Asia/Vladivostok", "Russia", "Vladivostok", "ru"),
  row("Europe/Berlin", "Germany", "Berlin", "de"),
  row("Europe/Paris", "France", "Paris", "fr"),
  row("Europe/Rome", "Italy", "Rome", "it"),
  row("Europe/Vilnius", "Lithuania", "Vilnius", "lt"),
  row("Europe/Bucharest", "Romania", "Bucharest", "ro"),
  row("Europe/Sofia", "Bulgaria", "Sofia", "bg"),
  row("Europe/Lisbon", "Portugal", "Lisbon", "pt"),
  row("Europe/Vienna", "Austria", "Vienna", "at"),
  row("Europe/Tirane", "Albania", "Tirana", "al"),
  row("Europe/Andorra", "Andorra", "Andorra la Vella", "ad"),
  row("Europe/Brussels", "Belgium", "Brussels", "be"),
  row("Europe/Sarajevo", "Bosnia and Herzegovina", "Sarajevo", "ba"),
  row("Europe/Vatican", "Vatican City", "Vatican City", "va"),
  row("Europe/Budapest", "Hungary", "Budapest", "hu"),
  row("Europe/Athens", "Greece", "Athens", "gr"),
  row("Europe/Copenhagen", "Denmark", "Copenhagen", "dk"),
  row("Europe/Dublin", "Ireland", "Dublin", "ie"),
  row("Atlantic/Reykjavik", "Iceland", "Reykjavik", "is"),
  row("Asia/Nicosia", "Cyprus", "Nicosia", "cy"),
  row("Europe/Riga", "Latvia", "Riga", "lv"),
  row("Europe/Vaduz", "Liechtenstein", "Vaduz", "li"),
  row("Europe/Luxembourg", "Luxembourg", "Luxembourg", "lu"),
  row("Europe/Malta", "Malta", "Valletta", "mt"),
  row("Europe/Chisinau", "Moldova", "Chișinău", "md"),
  row("Europe/Monaco", "Monaco", "Monaco", "mc"),
  row("Europe/Amsterdam", "Netherlands", "Amsterdam", "nl"),
  row("Europe/Oslo", "Norway", "Oslo", "no"),
  row("Europe/San_Marino", "San Marino", "San Marino", "sm"),
  row("Europe/Skopje", "North Macedonia", "Skopje", "mk"),
  row("Europe/Bratislava", "Slovakia", "Bratislava", "sk"),
  row("Europe/Ljubljana", "Slovenia", "Ljubljana", "si"),
  row("Europe/Helsinki", "Finland", "Helsinki", "fi"),
  row("Europe/Zagreb", "Croatia", "Zagreb", "hr"),
  row("Europe/Podgorica", "Montenegro", "Podgorica", "me"),
  row("Europe/Prague", "Czech Republic", "Prague", "cz"),
  row("Europe/Zurich", "Switzerland", "Bern", "ch"),
  row("Europe/Stockholm", "Sweden", "Stockholm", "se"),
  row("Europe/Tallinn", "Estonia", "Tallinn", "ee"),
  row("Asia/Tbilisi", "Georgia", "Tbilisi", "ge"),
  row("Asia/Yerevan", "Armenia", "Yerevan", "am"),
  row("Asia/Almaty", "Kazakhstan", "Astana", "kz"),
  row("Asia/Bangkok", "Thailand", "Bangkok", "th"),
  row("Asia/Jakarta", "Indonesia", "Jakarta", "id"),
  row("Asia/Manila", "Philippines", "Manila", "ph"),
];

const byZone = new Map<string, ZoneRow>([...MAIN_ZONES, ...EXTRA_ZONES].map((r) => [r.zone, r]));

/** Every flag code of the catalogue, once each. */
export function flagCodes(): string[] {
  return [...new Set([...MAIN_ZONES, ...EXTRA_ZONES].map((r) => r.code))];
}

const lastPart = (zone: string) => (zone.split("/").pop() ?? zone).replace(/_/g, " ");

/** Country, city and flag code of a zone; outside the catalogue both names are its last path part and there is no flag. */
export function zoneInfo(zone: string): { country: string; city: string; code: string } {
  const r = byZone.get(zone);
  if (r) return { country: r.country, city: r.city, code: r.code };
  const name = lastPart(zone);
  return { country: name, city: name, code: "" };
}

// Building a formatter costs far more than using one; the badges of every row
// ask again on each redraw. null marks a zone the browser does not know.
const offsetFormatters = new Map<string, Intl.DateTimeFormat | null>();
const clockFormatters = new Map<string, Intl.DateTimeFormat | null>();

function cachedFormatter(cache: Map<string, Intl.DateTimeFormat | null>, zone: string, options: Intl.DateTimeFormatOptions) {
  let f = cache.get(zone);
  if (f !== undefined) return f;
  try {
    f = new Intl.DateTimeFormat("en-US", { ...options, timeZone: zone });
  } catch {
    f = null;
  }
  cache.set(zone, f);
  return f;
}

/** The zone's offset from UTC at the date, as the browser names it ("GMT+2", "GMT-3:30"). */
export function zoneOffset(zone: string, date: Date = new Date()): { text: string; minutes: number } {
  const f = cachedFormatter(offsetFormatters, zone, { timeZoneName: "shortOffset" });
  if (!f) return { text: "GMT+0", minutes: 0 };
  const name = f.formatToParts(date).find((p) => p.type === "timeZoneName")?.value ?? "";
  const text = name === "" || name === "GMT" ? "GMT+0" : name;
  const m = /^GMT([+-])(\d{1,2})(?::(\d{2}))?$/.exec(text);
  const minutes = m ? (m[1] === "-" ? -1 : 1) * (Number(m[2]) * 60 + Number(m[3] ?? 0)) : 0;
  return { text, minutes };
}

/** A difference of offsets: "same time", or "+2h", "-3h 30m". */
export function offsetText(minutes: number): string {
  if (minutes === 0) return "same time";
  const sign = minutes < 0 ? "-" : "+";
  const abs = Math.abs(minutes);
  const h = Math.floor(abs / 60);
  const m = abs % 60;
  return `${sign}${h}h${m > 0 ? ` ${m}m` : ""}`;
}

/** The wall-clock time in the zone, 24-hour "HH:MM"; empty for a zone the browser does not know. */
export function zoneClockText(zone: string, date: Date = new Date()): string {
  const f = cachedFormatter(clockFormatters, zone, { hourCycle: "h23", hour: "2-digit", minute: "2-digit" });
  if (!f) return "";
  const parts = f.formatToParts(date);
  const hour = Number(parts.find((p) => p.type === "hour")?.value ?? NaN) % 24;
  const minute = Number(parts.find((p) => p.type === "minute")?.value ?? NaN);
  if (!Number.isFinite(hour) || !Number.isFinite(minute)) return "";
  return `${String(hour).padStart(2, "0")}:${String(minute).padStart(2, "0")}`;
}

/** The flag code and tooltip text of a person's zone, seen from the viewer's zone. */
export function zoneBadgeText(zone: string, viewerZone: string, date: Date = new Date()): { code: string; text: string } {
  const z = zone || viewerZone;
  const difference = zoneOffset(z, date).minutes - zoneOffset(viewerZone, date).minutes;
  const info = zoneInfo(z);
  const viewerCity = zoneInfo(viewerZone).city;
  const parts = [
    info.country,
    zoneOffset(z, date).text,
    difference === 0 ? `same time as ${viewerCity}` : `${offsetText(difference)} from ${viewerCity}`,
  ];
  const clock = zoneClockText(z, date);
  if (clock !== "") parts.push(`now ${clock}`);
  return { code: info.code, text: parts.join(" · ") };
}
