// The account panel wired to the timeline screen's store and handlers.

import { AccountPanel } from "./AccountPanel";
import { useAccountPanel, type AccountPanelSource } from "./useAccountPanel";

export function ScreenAccount(source: AccountPanelSource) {
  return <AccountPanel {...useAccountPanel(source)} />;
}
