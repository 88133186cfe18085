// The foot of a people or department dialog: its error line, then the action
// (the form's submit) and Cancel, both held while the save runs.

import { ActionButton } from "../../ui/ActionButton";
import { ActionsRow, FormError } from "../../ui/FormCard";

export interface DialogFooterProps {
  busy: boolean;
  error: string | null;
  label: string;
  /** Shown on the action while the save runs; the label itself when absent. */
  busyLabel?: string;
  danger?: boolean;
  /** The action is held for another reason than a running save. */
  disabled?: boolean;
  /** Cancel takes the focus when the dialog opens (a question whose action deletes). */
  cancelFirst?: boolean;
  onCancel: () => void;
}

export function DialogFooter({ busy, error, label, busyLabel, danger, disabled, cancelFirst, onCancel }: DialogFooterProps) {
  return (
    <>
      {error && <FormError>{error}</FormError>}
      <ActionsRow>
        <ActionButton type="submit" variant={danger ? "danger" : "primary"} disabled={busy || disabled}>
          {busy && busyLabel ? busyLabel : label}
        </ActionButton>
        <ActionButton variant="text" autoFocus={cancelFirst} disabled={busy} onClick={onCancel}>
          Cancel
        </ActionButton>
      </ActionsRow>
    </>
  );
}
