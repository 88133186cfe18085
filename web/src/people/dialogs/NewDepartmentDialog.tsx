// A new department, optionally with its admin.

import { useState } from "react";
import { FormCard } from "../../ui/FormCard";
import { ModalShell } from "../../ui/ModalShell";
import { SearchableSelect, type SelectOption } from "../../ui/SearchableSelect";
import { TextField } from "../../ui/TextField";
import { checkDepartmentName, searchable } from "../peopleDialogsModel";
import { DialogFooter } from "./DialogFooter";
import { useDialogSave } from "./useDialogSave";

export interface PersonChoice {
  id: string;
  name: string;
}

export const optionsOf = (people: readonly PersonChoice[]): SelectOption[] => people.map((p) => ({ value: p.id, label: p.name }));

export interface NewDepartmentDialogProps {
  people: readonly PersonChoice[];
  onSave: (name: string, adminId: string | null) => Promise<void>;
  onClose: () => void;
}

export function NewDepartmentDialog({ people, onSave, onClose }: NewDepartmentDialogProps) {
  const { busy, error, submit, clearError } = useDialogSave("Could not create the department", onClose);
  const [name, setName] = useState("");
  const [admin, setAdmin] = useState("");
  const options = optionsOf(people);
  return (
    <ModalShell onClose={onClose} busy={busy} centered>
      <FormCard title="New Department" onSubmit={() => void submit(checkDepartmentName(name), () => onSave(name.trim(), admin || null))}>
        <TextField
          autoFocus
          autoComplete="off"
          maxLength={40}
          placeholder="Department name"
          aria-label="Department name"
          value={name}
          disabled={busy}
          aria-invalid={error != null}
          onChange={(e) => {
            setName(e.target.value);
            clearError();
          }}
        />
        <SearchableSelect
          value={admin}
          options={options}
          ariaLabel="Department admin"
          placeholder="Department admin"
          searchable={searchable(options.length)}
          disabled={busy}
          onChange={(v) => {
            setAdmin(v);
            clearError();
          }}
        />
        <DialogFooter busy={busy} error={error} label="Create" busyLabel="Creating…" onCancel={onClose} />
      </FormCard>
    </ModalShell>
  );
}
