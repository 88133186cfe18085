// The page's two kinds of instant, as the back end keeps them apart:
// zoned milliseconds (a zone's wall clock written as if it were UTC — every
// slot time, "now" and "today" on the timeline) and real UTC milliseconds
// (what the system clock and a comment's or feed item's stamp give). Both are
// plain numbers at run time; the brands stop one being passed for the other.
// Only the clock edge (`clock/zonedClock`) turns one into the other, and only
// the records' accessors (`records.ts`) read a time's text.

declare const zonedBrand: unique symbol;
declare const utcBrand: unique symbol;

/** A zone's wall clock in milliseconds, written as if it were UTC. */
export type ZonedMs = number & { readonly [zonedBrand]: true };
/** A real instant: milliseconds since the epoch, in UTC. */
export type UtcMs = number & { readonly [utcBrand]: true };

/** Names a number the page computed in zoned time (a sum, a day start) as zoned. */
export const zoned = (ms: number): ZonedMs => ms as ZonedMs;
/** Names a number the page computed in real time as real. */
export const utc = (ms: number): UtcMs => ms as UtcMs;

/** The system clock's instant. */
export const utcNow = (): UtcMs => Date.now() as UtcMs;

/** A time's wire text (ISO 8601) read as zoned ms; NaN when it does not read. */
export const zonedOfText = (text: string): ZonedMs => Date.parse(text) as ZonedMs;
/** A stamp's wire text read as a real instant; NaN when it does not read. */
export const utcOfText = (text: string): UtcMs => Date.parse(text) as UtcMs;

/** Zoned ms as the wire's text. */
export const zonedText = (ms: ZonedMs): string => new Date(ms).toISOString();
