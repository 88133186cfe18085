// Checks that a reply has the form its command promises before anything
// reads it. A shape is a function that returns the value it was given, so a
// checked reply keeps its objects (the snapshot's rebuild keeps held ones by
// identity); on a misfit it throws, and the shapes around it add where.
//
// The checks run over a whole team's snapshot (tens of thousands of slots),
// so a shape builds no path while the value fits: the path is put together
// only on the way out of a misfit.

/** What a value must be; returns the value itself, typed. */
export type Shape<T> = (value: unknown) => T;

/** A shape that also accepts an absent key (see `optional`). */
interface OptionalShape<T> extends Shape<T | undefined> {
  readonly optional: true;
}

/** A value that does not fit; `where` grows from the field outward. */
export class Misfit {
  private readonly where: string[] = [];
  constructor(readonly what: string) {}

  /** Records one step of the path, innermost first. */
  within(step: string): this {
    this.where.push(step);
    return this;
  }

  /** The path from the reply down, as "slots[3].status" ("" for the reply itself). */
  path(): string {
    let out = "";
    for (let i = this.where.length - 1; i >= 0; i--) out += this.where[i];
    return out.startsWith(".") ? out.slice(1) : out;
  }
}

/** The text of a reply that does not fit, e.g. "get_timeline: slots[3].status is not a text". */
export function misfitText(command: string, misfit: Misfit): string {
  const path = misfit.path();
  return `${command}: ${path === "" ? "the reply" : path} ${misfit.what}`;
}

/** The reply checked against its shape; a misfit throws its text, as every command failure does. */
export function checkReply<T>(command: string, shape: Shape<T>, value: unknown): T {
  try {
    return shape(value);
  } catch (reason) {
    if (reason instanceof Misfit) throw misfitText(command, reason);
    throw reason;
  }
}

export const text: Shape<string> = (value) => {
  if (typeof value !== "string") throw new Misfit("is not a text");
  return value;
};

export const number: Shape<number> = (value) => {
  if (typeof value !== "number" || !Number.isFinite(value)) throw new Misfit("is not a number");
  return value;
};

export const flag: Shape<boolean> = (value) => {
  if (typeof value !== "boolean") throw new Misfit("is not true or false");
  return value;
};

/** Any value that is there: a part of a reply the page does not read. */
export const anything: Shape<unknown> = (value) => {
  if (value === undefined) throw new Misfit("is missing");
  return value;
};

/** One of the given texts. */
export function oneOf<const L extends string>(...names: L[]): Shape<L> {
  const known = new Set<string>(names);
  const what = `is not one of ${names.join(", ")}`;
  return (value) => {
    if (typeof value !== "string" || !known.has(value)) throw new Misfit(what);
    return value as L;
  };
}

export function nullable<T>(shape: Shape<T>): Shape<T | null> {
  return (value) => (value === null ? null : shape(value));
}

/** A key that may be absent; within `object` only. */
export function optional<T>(shape: Shape<T>): OptionalShape<T> {
  const check = ((value: unknown) => (value === undefined ? undefined : shape(value))) as Shape<T | undefined> & { optional: true };
  check.optional = true;
  return check;
}

export function list<T>(item: Shape<T>): Shape<T[]> {
  return (value) => {
    if (!Array.isArray(value)) throw new Misfit("is not a list");
    let i = 0;
    try {
      for (; i < value.length; i++) item(value[i]);
    } catch (reason) {
      if (reason instanceof Misfit) reason.within(`[${i}]`);
      throw reason;
    }
    return value as T[];
  };
}

type ShapesOf<T extends unknown[]> = { [K in keyof T]: Shape<T[K]> };

/** A list of exactly these items, e.g. a [from, to] pair. */
export function tuple<const T extends unknown[]>(...items: ShapesOf<T>): Shape<T> {
  const what = `is not a list of ${items.length}`;
  return (value) => {
    if (!Array.isArray(value) || value.length !== items.length) throw new Misfit(what);
    let i = 0;
    try {
      for (; i < items.length; i++) items[i]!(value[i]);
    } catch (reason) {
      if (reason instanceof Misfit) reason.within(`[${i}]`);
      throw reason;
    }
    return value as unknown as T;
  };
}

type Fields = Record<string, Shape<unknown>>;
type OptionalKeys<F extends Fields> = { [K in keyof F]: F[K] extends OptionalShape<unknown> ? K : never }[keyof F];
type Flatten<T> = { [K in keyof T]: T[K] };
export type ObjectOf<F extends Fields> = Flatten<
  { [K in Exclude<keyof F, OptionalKeys<F>>]: ReturnType<F[K]> } & {
    [K in OptionalKeys<F>]?: Exclude<ReturnType<F[K]>, undefined>;
  }
>;

/**
 * An object with these keys (others are let through: a newer service may
 * send more). A required key that is absent is named as missing.
 */
export function object<F extends Fields>(fields: F): Shape<ObjectOf<F>> {
  const keys = Object.keys(fields);
  const shapes = keys.map((key) => fields[key]!);
  const required = shapes.map((shape) => (shape as Partial<OptionalShape<unknown>>).optional !== true);
  return (value) => {
    if (value === null || typeof value !== "object" || Array.isArray(value)) throw new Misfit("is not an object");
    const record = value as Record<string, unknown>;
    let i = 0;
    try {
      // Every shape but an optional one refuses undefined: whether the key
      // was missing is asked only once it did not fit.
      for (; i < keys.length; i++) shapes[i]!(record[keys[i]!]);
    } catch (reason) {
      if (!(reason instanceof Misfit)) throw reason;
      const misfit = required[i] && record[keys[i]!] === undefined ? new Misfit("is missing") : reason;
      throw misfit.within(`.${keys[i]}`);
    }
    return value as ObjectOf<F>;
  };
}
