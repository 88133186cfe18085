// Whether the timeline screen moves the team's time zone to the viewer's own
// zone at start-up. Moving it re-expresses every stored time of the team, so
// only a viewer who may change the team's zone (a general admin) sends it;
// for anyone else the service would refuse it anyway. Each zone is tried
// once, even when it failed.

import { isGeneralAdmin, type RoleScope } from "../../permissions/roleRules";
import type { SessionUser, TimelineSnapshot } from "../../transport/records";

export function shouldSendViewerZone(own: string, appZone: string, tried: ReadonlySet<string>, scope: RoleScope): boolean {
  if (own === "" || own === appZone || tried.has(own)) return false;
  return isGeneralAdmin(scope);
}

/** The zone to send for the viewer of `data` now, or null. */
export function viewerZoneToSend(
  session: SessionUser | undefined,
  data: TimelineSnapshot | null,
  appZone: string,
  tried: ReadonlySet<string>,
): string | null {
  if (!data || !session) return null;
  const own = data.assignees.find((a) => a.id === session.assigneeId)?.timeZone.trim() ?? "";
  const scope = { viewerId: session.assigneeId, people: data.assignees, departments: data.teams };
  return shouldSendViewerZone(own, appZone, tried, scope) ? own : null;
}
