// Deleting a person, and with a tick everyone under them too.

import { useState } from "react";
import { FormCard } from "../../ui/FormCard";
import { ModalShell } from "../../ui/ModalShell";
import { deletePersonSubtitle, reportsBoxLabel, type ReportsInfo } from "../peopleDialogsModel";
import { DialogFooter } from "./DialogFooter";
import { useDialogSave } from "./useDialogSave";

export interface DeletePersonDialogProps {
  name: string;
  slotCount: number;
  reports?: ReportsInfo;
  onConfirm: (withReports: boolean) => Promise<void>;
  onClose: () => void;
}

export function DeletePersonDialog({ name, slotCount, reports, onConfirm, onClose }: DeletePersonDialogProps) {
  const { busy, error, submit, clearError } = useDialogSave("Could not delete the profile", onClose);
  const [withReports, setWithReports] = useState(false);
  const n = slotCount + (withReports && reports ? reports.slotCount : 0);
  return (
    <ModalShell onClose={onClose} busy={busy}>
      <FormCard
        title={`Delete ${name}?`}
        subtitle={deletePersonSubtitle(n)}
        onSubmit={() => void submit(null, () => onConfirm(reports != null && withReports))}
      >
        {reports && (
          <label className="flex cursor-pointer items-center gap-2 text-[14px] leading-5">
            <input
              type="checkbox"
              checked={withReports}
              disabled={busy}
              onChange={(e) => {
                setWithReports(e.target.checked);
                clearError();
              }}
              className="size-4 accent-[#00A49D]"
            />
            {reportsBoxLabel(reports.count)}
          </label>
        )}
        <DialogFooter busy={busy} error={error} label="Yes" danger cancelFirst onCancel={onClose} />
      </FormCard>
    </ModalShell>
  );
}
