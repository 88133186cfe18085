import type { ReactNode } from "react";
import type { AnchorRect } from "./lastAnchor";
import { ModalShell } from "./ModalShell";
import { UiButton } from "./UiButton";

export interface ConfirmDialogProps {
  open: boolean;
  message: ReactNode;
  subtitle?: ReactNode;
  onYes: () => void;
  onCancel: () => void;
  anchor?: Element | AnchorRect | null;
}

/** A yes/cancel question; Enter answers "Yes". */
export function ConfirmDialog({ open, message, subtitle, onYes, onCancel, anchor }: ConfirmDialogProps) {
  if (!open) return null;
  return (
    <ModalShell onClose={onCancel} anchor={anchor}>
      <ConfirmCard message={message} subtitle={subtitle} onYes={onYes} onCancel={onCancel} />
    </ModalShell>
  );
}

function ConfirmCard({ message, subtitle, onYes, onCancel }: Omit<ConfirmDialogProps, "open" | "anchor">) {
  return (
    <form
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        onYes();
      }}
      className="flex min-w-[206px] max-w-[320px] flex-col items-center gap-4 rounded-[4px] border border-[var(--qv-border-strong)] bg-[var(--qv-212631)] p-4 text-center font-manrope"
    >
      <div className="text-[14px] font-bold text-[var(--qv-FFFFFF)]">{message}</div>
      {subtitle && <div className="-mt-2 text-[12px] text-[var(--qv-9D9FBE)]">{subtitle}</div>}
      <div className="flex w-full gap-2">
        <UiButton variant="outline" className="h-8 min-w-[82px] flex-1" onClick={onCancel}>
          Cancel
        </UiButton>
        <UiButton autoFocus type="submit" className="h-8 min-w-[82px] flex-1">
          Yes
        </UiButton>
      </div>
    </form>
  );
}
