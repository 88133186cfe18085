import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

/** Class names composed, later Tailwind utilities winning over earlier ones. */
export function cn(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}
