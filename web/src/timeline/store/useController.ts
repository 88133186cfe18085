import { useSyncExternalStore } from "react";
import type { ControllerState, TimelineController } from "./timelineController";

/**
 * Reads one part of the controller's state (the store's and the screen's);
 * the component re-renders only when that part changes. The selector returns
 * a part as it is held (a field, a record), never an object made anew.
 */
export function useController<T>(controller: TimelineController, selector: (state: ControllerState) => T): T {
  return useSyncExternalStore(controller.subscribe, () => selector(controller.getState()));
}
