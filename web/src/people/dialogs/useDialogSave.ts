// The save of every people and department dialog: a submit while busy is
// ignored, a failed check shows its message and sends nothing, and a failed
// save shows the failure's own text (or the dialog's fallback) and leaves
// the dialog open and usable.

import { useCallback, useRef, useState } from "react";
import { failureText } from "../../timeline/edits/ports";

export function useDialogSave(fallback: string, onClose: () => void) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const running = useRef(false);

  const submit = useCallback(
    async (check: string | null, save: () => Promise<void>) => {
      if (running.current) return;
      if (check) {
        setError(check);
        return;
      }
      running.current = true;
      setBusy(true);
      setError(null);
      try {
        await save();
      } catch (reason) {
        running.current = false;
        setBusy(false);
        setError(failureText(reason, fallback));
        return;
      }
      onClose();
    },
    [fallback, onClose],
  );

  const clearError = useCallback(() => setError(null), []);
  return { busy, error, submit, clearError };
}
