// The session token of the remote command service, kept across page loads.

export const SESSION_TOKEN_KEY = "tidemarrow.sessionToken";

export interface TokenStore {
  read(): string | null;
  write(token: string | null): void;
}

/** Token storage over a Storage; reading never fails and writing errors are ignored. */
export function storageTokenStore(storage: () => Storage | undefined): TokenStore {
  return {
    read() {
      try {
        const value = storage()?.getItem(SESSION_TOKEN_KEY);
        return value == null || value === "" ? null : value;
      } catch {
        return null;
      }
    },
    write(token) {
      try {
        const s = storage();
        if (!s) return;
        if (token == null) s.removeItem(SESSION_TOKEN_KEY);
        else s.setItem(SESSION_TOKEN_KEY, token);
      } catch {
        // A full or blocked storage only costs the user a later sign-in.
      }
    },
  };
}
