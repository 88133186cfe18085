// "This is me": the signed-in login moves to another person's profile.

import { FormCard } from "../../ui/FormCard";
import { ModalShell } from "../../ui/ModalShell";
import { claimTexts } from "../peopleDialogsModel";
import { DialogFooter } from "./DialogFooter";
import { useDialogSave } from "./useDialogSave";

export interface ClaimLoginDialogProps {
  name: string;
  currentName: string;
  onConfirm: () => Promise<void>;
  onClose: () => void;
}

export function ClaimLoginDialog({ name, currentName, onConfirm, onClose }: ClaimLoginDialogProps) {
  const { busy, error, submit } = useDialogSave("Could not move your login", onClose);
  const { title, subtitle } = claimTexts(name, currentName);
  return (
    <ModalShell onClose={onClose} busy={busy}>
      <FormCard title={title} subtitle={subtitle} onSubmit={() => void submit(null, onConfirm)}>
        <DialogFooter busy={busy} error={error} label="Yes" cancelFirst onCancel={onClose} />
      </FormCard>
    </ModalShell>
  );
}
