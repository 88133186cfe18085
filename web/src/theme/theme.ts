// Theme preference: dark unless storage says exactly "light".

import { useCallback, useState } from "react";
import { safeStorage } from "../lib/storage";

export type Theme = "dark" | "light";
const THEME_KEY = "tidemarrow.theme";

export function storedTheme(): Theme {
  return safeStorage.get(THEME_KEY) === "light" ? "light" : "dark";
}

export function applyTheme(theme: Theme, root: HTMLElement = document.documentElement): void {
  root.setAttribute("data-theme", theme);
  root.classList.toggle("dark", theme === "dark");
}

export function useThemePreference(): [Theme, () => void] {
  const [theme, setTheme] = useState<Theme>(storedTheme);
  const toggle = useCallback(() => {
    setTheme((current) => {
      const next: Theme = current === "dark" ? "light" : "dark";
      safeStorage.set(THEME_KEY, next);
      applyTheme(next);
      return next;
    });
  }, []);
  return [theme, toggle];
}
