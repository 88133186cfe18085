// The yes/cancel question and the notice a gesture may raise (a move to a
// person linked to Asana, a transfer that leaves a piece behind), shown from
// the controller's state.

import type { TimelineController } from "../store/timelineController";
import { useController } from "../store/useController";
import { ConfirmDialog } from "../../ui/ConfirmDialog";
import { NoticeDialog } from "../../ui/NoticeDialog";

export function GestureQuestion({ controller }: { controller: TimelineController }) {
  const question = useController(controller, (s) => s.screen.question);
  return (
    <ConfirmDialog
      open={question != null}
      message={question?.message}
      onYes={() => controller.answer(true)}
      onCancel={() => controller.answer(false)}
    />
  );
}

export function GestureNotice({ controller }: { controller: TimelineController }) {
  const shown = useController(controller, (s) => s.screen.notice);
  return shown && <NoticeDialog title={shown.title} line={shown.line} onClose={controller.closeNotice} />;
}
