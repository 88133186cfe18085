// The people who already have a login: read when signed in and again
// whenever the number of people changes; a failed read keeps the last set.

import { useEffect, useState } from "react";
import { CommandApi } from "../transport/commandApi";

export function useLoginHolders(signedIn: boolean, peopleCount: number): ReadonlySet<string> {
  const [holders, setHolders] = useState<ReadonlySet<string>>(() => new Set());
  useEffect(() => {
    if (!signedIn) return;
    let live = true;
    CommandApi.authLoginAssignees().then(
      (ids) => live && setHolders(new Set(ids)),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [signedIn, peopleCount]);
  return holders;
}
