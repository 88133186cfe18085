import { createContext, useContext } from "react";

export interface SlotBarShared {
  gid: string | null;
  setGid: (gid: string | null) => void;
  group: string | null;
  setGroup: (group: string | null) => void;
  partCounts: ReadonlyMap<string, number>;
  lateGroups: ReadonlySet<string>;
  searchGroups: ReadonlySet<string> | null;
  resizeEdgeId: string | null;
  openGroup: string | null;
  spotlightGroup: string | null;
}

const none = () => {};

export const SlotBarContext = createContext<SlotBarShared>({
  gid: null,
  setGid: none,
  group: null,
  setGroup: none,
  partCounts: new Map(),
  lateGroups: new Set(),
  searchGroups: null,
  resizeEdgeId: null,
  openGroup: null,
  spotlightGroup: null,
});

export const useSlotBarShared = () => useContext(SlotBarContext);
