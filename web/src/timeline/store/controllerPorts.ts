// What the timeline controller is given: the commands it sends itself and
// the page it asks about, each replaceable in a test; and who the viewer is.

import type { RoleScope } from "../../permissions/roleRules";
import type { CommandApi } from "../../transport/commandApi";
import type { SessionUser, TimelineSnapshot } from "../../transport/records";
import type { SettingsApi } from "../settings/teamSettingsLoad";

/** The commands the controller sends itself (the edits go through the runner's ports). */
export interface ControllerApi extends SettingsApi {
  getTimeline: typeof CommandApi.getTimeline;
  setTimeZone: typeof CommandApi.setTimeZone;
}

export interface ControllerPorts {
  api?: ControllerApi;
  /** Whether a dialog is open on the page: hole timers wait for it to close. */
  dialogOpen?: () => boolean;
}

export const viewerIdOf = (session: SessionUser | undefined): string | null => session?.assigneeId ?? null;

/** Who the viewer is among the people and departments of `data`. */
export function viewerScope(session: SessionUser | undefined, data: TimelineSnapshot | null): RoleScope {
  return { viewerId: viewerIdOf(session), people: data?.assignees ?? [], departments: data?.teams ?? [] };
}

