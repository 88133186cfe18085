// Choosing a department's admin among its members, or nobody.

import { useState } from "react";
import { FormCard } from "../../ui/FormCard";
import { ModalShell } from "../../ui/ModalShell";
import { SearchableSelect } from "../../ui/SearchableSelect";
import { searchable } from "../peopleDialogsModel";
import { optionsOf, type PersonChoice } from "./NewDepartmentDialog";
import { DialogFooter } from "./DialogFooter";
import { useDialogSave } from "./useDialogSave";

const NOBODY = "__none__";

export interface DepartmentAdminDialogProps {
  name: string;
  people: readonly PersonChoice[];
  /** The department's admin id; empty for none. */
  current: string;
  onSave: (personId: string | null) => Promise<void>;
  onClose: () => void;
}

export function DepartmentAdminDialog({ name, people, current, onSave, onClose }: DepartmentAdminDialogProps) {
  const { busy, error, submit, clearError } = useDialogSave("Could not change the department admin", onClose);
  const options = [{ value: NOBODY, label: "Nobody" }, ...optionsOf(people)];
  const [value, setValue] = useState(current !== "" && people.some((p) => p.id === current) ? current : NOBODY);
  return (
    <ModalShell onClose={onClose} busy={busy} centered>
      <FormCard title={`${name}: department admin`} onSubmit={() => void submit(null, () => onSave(value === NOBODY ? null : value))}>
        <SearchableSelect
          value={value}
          options={options}
          ariaLabel="Department admin"
          placeholder="Find person"
          searchable={searchable(options.length)}
          disabled={busy}
          onChange={(v) => {
            setValue(v);
            clearError();
          }}
        />
        <DialogFooter busy={busy} error={error} label="Save" busyLabel="Saving…" onCancel={onClose} />
      </FormCard>
    </ModalShell>
  );
}
