// The screen's side of the feed: listed when the screen is shown and again
// whenever the timeline's `updatedAt` changes; marks and hides are sent as
// the list changes locally, and their failures are ignored (the next listing
// tells the truth).

import { useCallback, useEffect, useRef, useState } from "react";
import { CommandApi } from "../../transport/commandApi";
import type { UpdateItem } from "../../transport/records";
import { markedRead, withoutItem } from "./feedItems";

export interface FeedApi {
  listUpdates: (viewerId: string) => Promise<UpdateItem[]>;
  markUpdateRead: (id: string, viewerId: string) => Promise<void>;
  hideUpdate: (id: string, viewerId: string) => Promise<void>;
}

export function useUpdatesFeed(viewerId: string | null, updatedAt: string | null, api: FeedApi = CommandApi) {
  const [items, setItems] = useState<UpdateItem[]>([]);
  const itemsRef = useRef(items);
  itemsRef.current = items;

  useEffect(() => {
    if (viewerId == null || updatedAt == null) return;
    let live = true;
    api.listUpdates(viewerId).then(
      (list) => {
        if (live && Array.isArray(list)) setItems(list);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [viewerId, updatedAt, api]);

  const markRead = useCallback(
    (item: UpdateItem) => {
      setItems((cur) => markedRead(cur, item.id));
      if (viewerId != null) api.markUpdateRead(item.id, viewerId).catch(() => {});
    },
    [viewerId, api],
  );

  const remove = useCallback(
    (item: UpdateItem) => {
      setItems((cur) => withoutItem(cur, item.id));
      if (viewerId != null) api.hideUpdate(item.id, viewerId).catch(() => {});
    },
    [viewerId, api],
  );

  const removeAll = useCallback(() => {
    const listed = itemsRef.current;
    setItems([]);
    if (viewerId != null) for (const item of listed) api.hideUpdate(item.id, viewerId).catch(() => {});
  }, [viewerId, api]);

  return { items, markRead, remove, removeAll };
}
