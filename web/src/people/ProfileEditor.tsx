// The "Edit profile" dialog for a person the viewer manages: photo, name,
// role and, with the zone part, the person's own time zone and the time
// their day starts from a chosen day on.

import { useMemo, useState } from "react";
import { formatMinutes } from "../clock/formats";
import { matchesZoneQuery, timeZoneOptions } from "../clock/zoneOptions";
import { zonedDayStart } from "../clock/zonedClock";
import { DAY_MS } from "../timeline/layout/constants";
import { CommandApi } from "../transport/commandApi";
import { failureText } from "../transport/invoke";
import type { Assignee, TimelineSnapshot } from "../transport/records";
import { ActionButton } from "../ui/ActionButton";
import { ActionsRow, FormCard, FormError } from "../ui/FormCard";
import { ModalShell } from "../ui/ModalShell";
import { SearchableSelect } from "../ui/SearchableSelect";
import { TextField } from "../ui/TextField";
import { PhotoPicker } from "./PhotoPicker";
import { dateFieldText, dayStartChoice, earliestFromDay, saveProfile, type ProfileZone } from "./profileSave";
import { minutesText } from "./timeOptions";
import { TimePicker } from "./TimePicker";

export interface ProfileEditorProps {
  assignee: Assignee;
  onClose: () => void;
  onSaved: (snapshot: TimelineSnapshot) => void;
  zone?: ProfileZone;
}

const labelClass = "text-[12px] text-[var(--qv-9D9FBE)]";

export function ProfileEditor({ assignee, onClose, onSaved, zone }: ProfileEditorProps) {
  const [photo, setPhoto] = useState(assignee.avatarUrl);
  const [name, setName] = useState(assignee.name);
  const [role, setRole] = useState(assignee.role);
  const [chosenZone, setChosenZone] = useState(zone ? zone.current || zone.base : "");
  const [time, setTime] = useState(zone ? minutesText(zone.dayStart / 60_000) : "00:00");
  const today = zonedDayStart(zone ? zone.base : Intl.DateTimeFormat().resolvedOptions().timeZone);
  const [date, setDate] = useState(dateFieldText(today + DAY_MS));
  const [touched, setTouched] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  const zoneOptions = useMemo(() => timeZoneOptions(chosenZone, new Date(), true), [chosenZone]);
  const choice = zone ? dayStartChoice(zone, date, time) : null;
  const blocked = choice?.blocked ?? null;
  const minDate = zone && choice ? dateFieldText(earliestFromDay(zone, today, choice.offsetMs)) : undefined;

  const submit = async () => {
    if (name.trim() === "" || saving) return;
    if (zone && touched && choice?.fromDay == null) {
      setError("Choose today or a later day");
      return;
    }
    if (blocked) {
      setError(blocked);
      return;
    }
    setSaving(true);
    setError(null);
    try {
      await saveProfile(
        {
          personId: assignee.id,
          name,
          role,
          was: { name: assignee.name, role: assignee.role },
          photo: photo !== assignee.avatarUrl ? photo : null,
          zone: zone && choice ? { chosen: chosenZone, choice, profile: zone } : undefined,
        },
        CommandApi,
        onSaved,
      );
      onClose();
    } catch (reason) {
      setError(failureText(reason, "Could not save the profile"));
      setSaving(false);
    }
  };

  return (
    <ModalShell onClose={onClose} busy={saving} centered>
      <FormCard title="Edit profile" onSubmit={() => void submit()}>
        <div className="flex items-center gap-4">
          <PhotoPicker
            photo={photo}
            disabled={saving}
            onChange={(url) => {
              setPhoto(url);
              setError(null);
            }}
            onError={setError}
          />
          {photo !== "" && (
            <button type="button" onClick={() => setPhoto("")} className="cursor-pointer text-[14px] text-[#00A49D]">
              Remove photo
            </button>
          )}
        </div>
        <TextField
          autoFocus
          autoComplete="off"
          placeholder="Name"
          aria-label="Name"
          value={name}
          onChange={(e) => {
            setName(e.target.value);
            setError(null);
          }}
        />
        <TextField
          placeholder="Role (e.g. Copywriter)"
          aria-label="Role"
          maxLength={60}
          value={role}
          onChange={(e) => {
            setRole(e.target.value);
            setError(null);
          }}
        />
        {zone && (
          <>
            <div className="flex flex-col gap-1">
              <span className={labelClass}>Time zone</span>
              <SearchableSelect
                value={chosenZone}
                options={zoneOptions}
                onChange={setChosenZone}
                ariaLabel="Time zone"
                placeholder="Country, city or GMT"
                matches={matchesZoneQuery}
                disabled={saving}
              />
            </div>
            <div className="flex flex-col gap-1">
              <span className={labelClass}>Day starts at</span>
              <div className="flex items-center gap-2">
                <div className="w-[140px]">
                  <TimePicker
                    value={time}
                    ariaLabel="Day starts at"
                    disabled={saving}
                    onChange={(t) => {
                      setTime(t);
                      setTouched(true);
                      setError(null);
                    }}
                  />
                </div>
                <label className="flex items-center gap-2 text-[14px] text-[var(--qv-9D9FBE)]">
                  From
                  <TextField
                    type="date"
                    aria-label="From"
                    value={date}
                    min={minDate}
                    disabled={saving}
                    onChange={(e) => {
                      setDate(e.target.value);
                      setTouched(true);
                      setError(null);
                    }}
                  />
                </label>
              </div>
              <span className={labelClass}>
                This is the earliest time a person may start their workday and the latest time their previous workday may end.
              </span>
              {!error && blocked && <span className="text-[12px] text-[#FF6B6B]">{blocked}</span>}
              {!error && !blocked && touched && choice?.fromDay != null && !choice.changes && (
                <span className={labelClass}>The day already starts at {formatMinutes(choice.offsetMs / 60_000)} from that day: nothing to change</span>
              )}
            </div>
          </>
        )}
        {error && <FormError>{error}</FormError>}
        <ActionsRow>
          <ActionButton type="submit" disabled={name.trim() === "" || saving || blocked != null}>
            {saving ? "Saving…" : "Save"}
          </ActionButton>
          <ActionButton variant="text" disabled={saving} onClick={onClose}>
            Cancel
          </ActionButton>
        </ActionsRow>
      </FormCard>
    </ModalShell>
  );
}
