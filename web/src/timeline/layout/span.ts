/** A half-open stretch of zoned time [start, end). */
export type Span = readonly [start: number, end: number];
