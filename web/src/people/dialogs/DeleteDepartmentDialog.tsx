// Deleting a department: every member first gets another department, all at
// once or one by one.

import { useState } from "react";
import { FormCard } from "../../ui/FormCard";
import { ModalShell } from "../../ui/ModalShell";
import { SearchableSelect } from "../../ui/SearchableSelect";
import { departmentMoves, moveEveryone, moveOne, searchable, type MoveChoice } from "../peopleDialogsModel";
import { FieldLabel } from "./FieldLabel";
import { optionsOf, type PersonChoice } from "./NewDepartmentDialog";
import { DialogFooter } from "./DialogFooter";
import { useDialogSave } from "./useDialogSave";

export interface DeleteDepartmentDialogProps {
  name: string;
  /** Its members, in list order. */
  people: readonly PersonChoice[];
  /** Every other department. */
  departments: readonly PersonChoice[];
  onSave: (moves: [string, string][]) => Promise<void>;
  onClose: () => void;
}

export function DeleteDepartmentDialog({ name, people, departments, onSave, onClose }: DeleteDepartmentDialogProps) {
  const { busy, error, submit, clearError } = useDialogSave("Could not delete the department", onClose);
  const [choice, setChoice] = useState<MoveChoice>({ all: "", targets: {} });
  const members = people.map((p) => p.id);
  const options = optionsOf(departments);
  const search = searchable(options.length);
  const stuck = people.length > 0 && departments.length === 0;
  const change = (next: MoveChoice) => {
    setChoice(next);
    clearError();
  };
  const save = () => {
    const result = departmentMoves(members, choice);
    void submit("error" in result ? result.error : null, () => onSave("moves" in result ? result.moves : []));
  };
  return (
    <ModalShell onClose={onClose} busy={busy} centered>
      <FormCard title={`Delete department “${name}”?`} onSubmit={save}>
        {people.length === 0 && <div className="text-[14px] text-[var(--qv-9D9FBE)]">Nobody is in it.</div>}
        {stuck && <div className="text-[14px] text-[var(--qv-9D9FBE)]">Its people need another department to move to: create one first.</div>}
        {people.length > 0 && !stuck && (
          <>
            <FieldLabel>Move everyone to</FieldLabel>
            <SearchableSelect
              value={choice.all}
              options={options}
              ariaLabel="Move everyone to"
              placeholder="Find department"
              searchable={search}
              disabled={busy}
              onChange={(v) => change(moveEveryone(members, v))}
            />
            <div role="table" aria-label="Move people to" className="flex max-h-[280px] flex-col gap-2 overflow-y-auto">
              {people.map((p) => (
                <div role="row" key={p.id} className="flex items-center gap-3">
                  <div role="cell" className="min-w-0 flex-1 truncate text-[14px]">
                    {p.name}
                  </div>
                  <div role="cell" className="w-[200px] shrink-0">
                    <SearchableSelect
                      value={choice.targets[p.id] ?? ""}
                      options={options}
                      ariaLabel={`Department for ${p.name}`}
                      placeholder="Department"
                      searchable={search}
                      disabled={busy}
                      onChange={(v) => change(moveOne(choice, p.id, v))}
                    />
                  </div>
                </div>
              ))}
            </div>
          </>
        )}
        <DialogFooter busy={busy} error={error} label="Delete" busyLabel="Deleting…" danger disabled={stuck} onCancel={onClose} />
      </FormCard>
    </ModalShell>
  );
}
