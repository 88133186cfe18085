import type { ReactNode } from "react";
import { ModalShell } from "./ModalShell";
import { UiButton } from "./UiButton";

/** A message with one focused "OK" button that closes it. */
export function NoticeDialog({ title, line, onClose }: { title: ReactNode; line?: ReactNode; onClose: () => void }) {
  return (
    <ModalShell onClose={onClose} centered>
      <div className="flex max-w-[360px] flex-col items-center gap-3 rounded-[4px] border border-[var(--qv-border-strong)] bg-[var(--qv-212631)] p-4 text-center font-manrope">
        <div className="text-[14px] font-bold text-[var(--qv-FFFFFF)]">{title}</div>
        {line && <div className="text-[12px] text-[var(--qv-9D9FBE)]">{line}</div>}
        <UiButton autoFocus className="h-8 min-w-[82px]" onClick={onClose}>
          OK
        </UiButton>
      </div>
    </ModalShell>
  );
}
