// Script errors go to the console and to the back end's error log.

import { invokeCommand } from "../transport/invoke";

export function textOfValue(value: unknown): string {
  if (value instanceof Error) return `${value.name}: ${value.message}\n${value.stack ?? ""}`;
  if (typeof value === "string") return value;
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

export function reportClientError(text: string): void {
  console.error(text);
  try {
    invokeCommand("log_client_error", { message: text }).catch(() => {});
  } catch {
    // Reporting must never raise a second error.
  }
}

let installed = false;

/** The window's error and unhandled-rejection reporters, once per page. */
export function installGlobalReporters(): void {
  if (installed || typeof window === "undefined") return;
  installed = true;
  window.addEventListener("error", (e) => {
    reportClientError(`window.error: ${textOfValue(e.error ?? e.message)}`);
  });
  window.addEventListener("unhandledrejection", (e) => {
    reportClientError(`unhandledrejection: ${textOfValue(e.reason)}`);
  });
}
