// The person's own day edge in the account card, with what its last change
// brought (kept by the panel while the card is closed).

import { formatMinutes } from "../clock/formats";
import type { AccountPanelProps } from "./AccountPanel";
import { dayText } from "./dayEdge";
import { MinutesField, Row } from "./SettingRow";

export type DayEdgeMessage = { kind: "error" | "saved"; text: string } | null;

export function DayEdgeSetting({
  edge,
  message,
  setMessage,
}: {
  edge: NonNullable<AccountPanelProps["myDayEdge"]>;
  message: DayEdgeMessage;
  setMessage: (m: DayEdgeMessage) => void;
}) {
  const fromText = dayText(edge.fromDay);
  return (
    <Row label="My day edge">
      <MinutesField
        value={edge.value}
        label="My day edge"
        onChange={(minutes) => {
          setMessage(null);
          void edge.onChange(minutes).then((r) =>
            setMessage(
              "error" in r
                ? { kind: "error", text: r.error }
                : { kind: "saved", text: `Saved: your day starts at ${formatMinutes(minutes)} from ${dayText(r.savedFrom)}.` },
            ),
          );
        }}
      />
      {message?.kind === "error" && (
        <div role="alert" className="text-[12px] text-[#FF6B6B]">
          {message.text}
        </div>
      )}
      {message?.kind === "saved" && (
        <div role="status" className="text-[12px] text-[#00A49D]">
          {message.text}
        </div>
      )}
      {!message && <div className="text-[12px] text-[var(--qv-9D9FBE)]">Applies from {fromText} (today's workday has already started).</div>}
      <div className="text-[12px] text-[var(--qv-9D9FBE)]">This boundary marks where your workday starts and must end. Your work must never cross it.</div>
    </Row>
  );
}
