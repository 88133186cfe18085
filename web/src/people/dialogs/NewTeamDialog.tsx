// A new team: a lead and the department the lead's team belongs to.

import { useState } from "react";
import { FormCard } from "../../ui/FormCard";
import { ModalShell } from "../../ui/ModalShell";
import { SearchableSelect } from "../../ui/SearchableSelect";
import { checkNewTeam, searchable } from "../peopleDialogsModel";
import { FieldLabel } from "./FieldLabel";
import { optionsOf, type PersonChoice } from "./NewDepartmentDialog";
import { DialogFooter } from "./DialogFooter";
import { useDialogSave } from "./useDialogSave";

export interface NewTeamDialogProps {
  people: readonly PersonChoice[];
  departments: readonly PersonChoice[];
  /** The department whose menu opened the dialog. */
  departmentId: string;
  onSave: (leadId: string, departmentId: string) => Promise<void>;
  onClose: () => void;
}

export function NewTeamDialog({ people, departments, departmentId, onSave, onClose }: NewTeamDialogProps) {
  const { busy, error, submit, clearError } = useDialogSave("Could not create the team", onClose);
  const [lead, setLead] = useState("");
  const [department, setDepartment] = useState(departmentId);
  const leads = optionsOf(people);
  const depts = optionsOf(departments);
  return (
    <ModalShell onClose={onClose} busy={busy} centered>
      <FormCard title="New Team" onSubmit={() => void submit(checkNewTeam(lead, department), () => onSave(lead, department))}>
        <FieldLabel>Team lead</FieldLabel>
        <SearchableSelect
          value={lead}
          options={leads}
          ariaLabel="Team lead"
          placeholder="Find person"
          searchable={searchable(leads.length)}
          disabled={busy}
          onChange={(v) => {
            setLead(v);
            clearError();
          }}
        />
        <FieldLabel>Assign to Department</FieldLabel>
        <SearchableSelect
          value={department}
          options={depts}
          ariaLabel="Assign to Department"
          placeholder="Find department"
          searchable={searchable(depts.length)}
          disabled={busy}
          onChange={(v) => {
            setDepartment(v);
            clearError();
          }}
        />
        <div className="text-[12px] text-[var(--qv-9D9FBE)]">The lead reports to the department admin; their people are added with Move to.</div>
        <DialogFooter busy={busy} error={error} label="Create" busyLabel="Creating…" onCancel={onClose} />
      </FormCard>
    </ModalShell>
  );
}
