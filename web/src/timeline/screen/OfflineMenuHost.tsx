// The Offline menu of a right-clicked Offline bar, as the controller holds
// it; each choice runs as a queued edit.

import type { TimelineController } from "../store/timelineController";
import { useController } from "../store/useController";
import { OfflineMenu } from "./OfflineMenu";

export function OfflineMenuHost({ controller }: { controller: TimelineController }) {
  const menu = useController(controller, (s) => s.screen.offlineMenu);
  if (!menu) return null;
  const choose = controller.chooseOffline;
  return (
    <OfflineMenu
      menu={menu}
      onClose={controller.closeOfflineMenu}
      onSplit={(id, at) => choose(id, { kind: "split", at })}
      onMerge={(id, otherId) => choose(id, { kind: "merge", otherId })}
      onApply={(id) => choose(id, { kind: "apply" })}
    />
  );
}
