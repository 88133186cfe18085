// The header bar wired to the controller: the updates bell, undo and redo,
// the task search and the account button, each for a signed-in viewer.

import type { SessionUser } from "../../transport/records";
import type { RoleScope } from "../../permissions/roleRules";
import { ScreenAccount } from "../../account/ScreenAccount";
import { UpdatesBell } from "../bell/UpdatesBell";
import type { useUpdatesFeed } from "../bell/useUpdatesFeed";
import type { TimelineController } from "../store/timelineController";
import { useController } from "../store/useController";
import { HeaderBar } from "./HeaderBar";
import { UndoRedoButtons } from "./UndoRedoButtons";

export interface ScreenHeaderProps {
  controller: TimelineController;
  session?: SessionUser;
  onSessionChange?: (session: SessionUser | null) => void;
  scope: RoleScope;
  feed: ReturnType<typeof useUpdatesFeed>;
  onLocate: Parameters<typeof UpdatesBell>[0]["onLocate"];
  /** Opens the branches above a person, so that their row is drawn. */
  reveal: (personId: string) => void;
  beforeLogout: () => Promise<void>;
}

export function ScreenHeader({ controller: c, session, onSessionChange, scope, feed, onLocate, reveal, beforeLogout }: ScreenHeaderProps) {
  const searchText = useController(c, (s) => s.screen.searchText);
  const { store, runner } = c;
  return (
    <HeaderBar
      onBackToToday={c.backToToday}
      bell={
        session && !c.fixture ? (
          <UpdatesBell items={feed.items} now={store.now} onLocate={onLocate} onDelete={feed.remove} onDeleteAll={feed.removeAll} />
        ) : undefined
      }
      undo={session ? <UndoRedoButtons history={runner.history} onUndo={c.undo} onRedo={c.redo} /> : undefined}
      search={session ? { text: searchText, onChange: c.setSearchText, onEnter: () => c.jumpToSearch(reveal) } : undefined}
      account={
        session && onSessionChange ? (
          <ScreenAccount
            store={store}
            runner={runner}
            session={session}
            scope={scope}
            onSessionChange={onSessionChange}
            closeDetails={c.clearSelection}
            beforeLogout={beforeLogout}
          />
        ) : undefined
      }
    />
  );
}
