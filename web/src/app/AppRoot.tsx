import { SessionGate } from "./SessionGate";

export function AppRoot() {
  return <SessionGate />;
}
