// The double Enter of the rich-text editor: two lone Enter presses less than
// 500 ms apart. Any other key but Backspace, or Shift+Enter, breaks it.

export const DOUBLE_ENTER_MS = 500;

export type EnterStep = { kind: "double" | "lone" | "other"; lastEnter: number };

export function enterStep(key: string, shift: boolean, timeStamp: number, lastEnter: number): EnterStep {
  if (key === "Enter" && !shift) {
    if (lastEnter > 0 && timeStamp - lastEnter < DOUBLE_ENTER_MS) return { kind: "double", lastEnter: 0 };
    return { kind: "lone", lastEnter: timeStamp };
  }
  if (key === "Backspace") return { kind: "other", lastEnter };
  return { kind: "other", lastEnter: 0 };
}
