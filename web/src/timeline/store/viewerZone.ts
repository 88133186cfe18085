// Whether the timeline screen moves the team's time zone to the viewer's own
// zone at start-up. Moving it re-expresses every stored time of the team, so
// only a viewer who may change the team's zone (a general admin) sends it;
// for anyone else the service would refuse it anyway. Each zone is tried
// once, even when it failed.

import { isGeneralAdmin, type RoleScope } from "../../permissions/roleRules";

export function shouldSendViewerZone(own: string, appZone: string, tried: ReadonlySet<string>, scope: RoleScope): boolean {
  if (own === "" || own === appZone || tried.has(own)) return false;
  return isGeneralAdmin(scope);
}
