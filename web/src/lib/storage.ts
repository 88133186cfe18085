// Local storage that never throws: the page's preferences fall back to their
// defaults when storage is missing, blocked or full.

function store(): Storage | undefined {
  try {
    return typeof localStorage === "undefined" ? undefined : localStorage;
  } catch {
    return undefined;
  }
}

export const safeStorage = {
  get(key: string): string | null {
    try {
      return store()?.getItem(key) ?? null;
    } catch {
      return null;
    }
  },
  set(key: string, value: string): void {
    try {
      store()?.setItem(key, value);
    } catch {
      // ignored: the preference is kept for this page load only
    }
  },
  remove(key: string): void {
    try {
      store()?.removeItem(key);
    } catch {
      // ignored
    }
  },
};
