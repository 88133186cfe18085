export const DAY_MS = 86_400_000;
/** Shortest length and the rounding step of Offline edits and elapsed time. */
export const QUANTUM_MS = 900_000;
export const DEFAULT_PX_PER_DAY = 52;
export const MIN_PX_PER_DAY = 0.8;
export const MAX_PX_PER_DAY_DAY_MODE = 168;
export const MAX_PX_PER_DAY_HOUR_MODE = 6144;
export const DEFAULT_INSERT_MS = 7_200_000;
export const OFFLINE_TITLE = "Offline";
export const PAST_MESSAGE = "You can't change the past";

/** Loop bounds: no input may hang the page. */
export const PLACEMENT_STEPS = 100_000;
export const CALENDAR_STEPS = 10_000;
