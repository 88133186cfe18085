import type { ReactNode } from "react";

/** The small caption above a field of a dialog. */
export function FieldLabel({ children }: { children: ReactNode }) {
  return <div className="-mb-2 text-[12px] text-[var(--qv-9D9FBE)]">{children}</div>;
}
