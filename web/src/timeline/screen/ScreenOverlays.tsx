// What opens over the screen: a gesture's question and notice, the selected
// slot's details, the Offline menu, the "working on it" prompt and the
// add-people dialog, each shown from the controller's state.

import type { SessionUser, TimelineSnapshot } from "../../transport/records";
import type { RoleScope } from "../../permissions/roleRules";
import { AddEmployeesDialog } from "../../asana/AddEmployeesDialog";
import { usePaneSlotId } from "../../asana/asanaPaneStore";
import { insideShell } from "../../transport/invoke";
import { WorkingOnItPrompt } from "../prompt/WorkingOnItPrompt";
import { slotInView } from "../prompt/slotInView";
import type { TimelineController } from "../store/timelineController";
import { useController } from "../store/useController";
import type { TimelineIndex } from "../view/rowIndex";
import { GestureNotice, GestureQuestion } from "./GestureDialogs";
import { OfflineMenuHost } from "./OfflineMenuHost";
import { SelectedSlotDetails } from "./SelectedSlotDetails";

export interface ScreenOverlaysProps {
  controller: TimelineController;
  session?: SessionUser;
  data: TimelineSnapshot | null;
  scope: RoleScope;
  index: TimelineIndex | null;
  /** A slot just started: the view follows it. */
  onStarted: (slotId: string) => void;
}

export function ScreenOverlays({ controller: c, session, data, scope, index, onStarted }: ScreenOverlaysProps) {
  const selectedId = useController(c, (s) => s.screen.selectedId);
  const nowMs = useController(c, (s) => s.screen.nowMs);
  const addingTo = useController(c, (s) => s.screen.addingTo);
  const paneSlotId = usePaneSlotId();
  const promptSlot = slotInView({ paneSlotId, selectedId, slots: index?.slotById, insideShell: insideShell() });
  const { store, runner } = c;
  return (
    <>
      <GestureQuestion controller={c} />
      {selectedId && data && (
        <SelectedSlotDetails
          key={selectedId}
          slotId={selectedId}
          data={data}
          runner={runner}
          store={store}
          scope={scope}
          nowMs={nowMs}
          initialAnchor={c.selectedAnchor}
          onClose={c.clearSelection}
          onStarted={onStarted}
        />
      )}
      <OfflineMenuHost controller={c} />
      <WorkingOnItPrompt slot={promptSlot} me={c.fixture ? null : (session?.assigneeId ?? null)} zonedNow={store.now} onYes={c.startFrom} />
      {addingTo !== undefined && data && (
        <AddEmployeesDialog
          people={data.assignees}
          teams={data.teams}
          preselectedTeamId={addingTo}
          now={store.now}
          onSnapshot={(snapshot) => store.setData(snapshot)}
          onClose={c.closeAddEmployees}
        />
      )}
      <GestureNotice controller={c} />
    </>
  );
}
