// Preferences saved under the product's earlier names move to the current prefix.

const CURRENT = "tidemarrow.";
const LEGACY = ["quenvoral.", "skerrymont."];

export function migrateStorageKeys(storage: Storage | undefined): void {
  try {
    if (!storage) return;
    const moves: [string, string][] = [];
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i);
      if (key == null) continue;
      const prefix = LEGACY.find((p) => key.startsWith(p));
      if (prefix) moves.push([key, CURRENT + key.slice(prefix.length)]);
    }
    for (const [oldKey, newKey] of moves) {
      const value = storage.getItem(oldKey);
      if (storage.getItem(newKey) == null && value != null) storage.setItem(newKey, value);
      storage.removeItem(oldKey);
    }
  } catch {
    // Storage unavailable or full: the preferences fall back to their defaults.
  }
}
