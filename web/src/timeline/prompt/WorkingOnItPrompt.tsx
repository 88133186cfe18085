// Asks whether the person works on the slot in front of them once they have
// kept it open for five minutes of real attention; "Yes" starts it from the
// moment it came into view. A slot answered or dismissed is not asked about
// again while the screen stays.

import { useEffect, useRef, useState } from "react";
import type { Slot } from "../../transport/records";
import type { AnchorRect } from "../../ui/lastAnchor";
import { ActionButton } from "../../ui/ActionButton";
import { ActionsRow, FormCard } from "../../ui/FormCard";
import { ModalShell } from "../../ui/ModalShell";
import { attentionReached, isAskable, poll, POLL_MS, questionTitle, startWatch, type Watch } from "./attention";

const pageAttentive = () => document.visibilityState === "visible" && document.hasFocus();

export interface WorkingOnItPromptProps {
  slot: Slot | null;
  me: string | null;
  onYes: (slotId: string, openedAt: number) => void;
  /** Zoned ms, for the opened-at instant. */
  zonedNow: () => number;
}

const ANCHOR_HEIGHT = 48;

function questionAnchor(): AnchorRect | null {
  const el = document.querySelector("[data-asana-pane]") ?? document.querySelector("[data-slot-popover]");
  if (!el) return null;
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: ANCHOR_HEIGHT };
}

export function WorkingOnItPrompt({ slot, me, onYes, zonedNow }: WorkingOnItPromptProps) {
  const asked = useRef(new Set<string>());
  const [question, setQuestion] = useState<Watch | null>(null);
  const zonedNowRef = useRef(zonedNow);
  zonedNowRef.current = zonedNow;

  const askable = isAskable(slot, me) && !asked.current.has(slot.id);
  const slotId = askable ? slot.id : null;
  const title = askable ? slot.title : null;
  const slotRef = useRef(slot);
  slotRef.current = slot;

  useEffect(() => {
    // A question about the previous slot goes with it.
    setQuestion((q) => (q && q.slotId === slotId && q.title === title ? q : null));
    const current = slotRef.current;
    if (slotId == null || !current) return;
    let watch = startWatch(current, zonedNowRef.current(), Date.now());
    const timer = setInterval(() => {
      watch = poll(watch, Date.now(), pageAttentive());
      if (attentionReached(watch)) {
        clearInterval(timer);
        setQuestion(watch);
      }
    }, POLL_MS);
    return () => clearInterval(timer);
  }, [slotId, title]);

  if (!question) return null;
  const dismiss = () => {
    asked.current.add(question.slotId);
    setQuestion(null);
  };
  const anchor = questionAnchor();
  return (
    <ModalShell onClose={dismiss} anchor={anchor} centered={anchor == null}>
      <FormCard
        title={questionTitle(question.title)}
        subtitle="Yes starts it from when you opened it."
        onSubmit={() => {
          dismiss();
          onYes(question.slotId, question.openedAt);
        }}
      >
        <ActionsRow>
          <ActionButton type="submit" autoFocus>
            Yes
          </ActionButton>
          <ActionButton variant="text" onClick={dismiss}>
            No
          </ActionButton>
        </ActionsRow>
      </FormCard>
    </ModalShell>
  );
}
