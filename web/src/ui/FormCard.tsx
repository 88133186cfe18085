import type { FormEvent, ReactNode } from "react";
import { cn } from "../lib/cn";
import { useInsidePopup } from "./popupContext";

export interface FormCardProps {
  eyebrow?: ReactNode;
  title?: ReactNode;
  subtitle?: ReactNode;
  children?: ReactNode;
  onSubmit?: () => void;
  className?: string;
}

/** A form card: compact inside a popup, roomy when it stands alone (sign-in). */
export function FormCard({ eyebrow, title, subtitle, children, onSubmit, className }: FormCardProps) {
  const inPopup = useInsidePopup();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    onSubmit?.();
  };
  return (
    <form
      noValidate
      onSubmit={submit}
      data-card={inPopup ? "popup-card" : "auth-card"}
      className={cn(
        "flex flex-col border border-[var(--qv-border-strong)] bg-[var(--qv-212631)] text-[var(--qv-FFFFFF)] font-manrope",
        inPopup
          ? "w-[448px] max-w-[calc(100vw-16px)] rounded-[4px] p-4 gap-4"
          : "w-[448px] rounded-[12px] px-12 py-8 gap-5",
        className,
      )}
    >
      {inPopup ? (
        <div className="flex flex-col gap-2">
          {title && <div className="text-[16px] leading-6 font-bold">{title}</div>}
          {(subtitle ?? eyebrow) && <div className="text-[14px] text-[var(--qv-9D9FBE)]">{subtitle ?? eyebrow}</div>}
        </div>
      ) : (
        <div className="flex flex-col items-center text-center">
          {eyebrow && <div className="text-[14px] text-[var(--qv-9D9FBE)]">{eyebrow}</div>}
          {title && <div className="text-[24px] leading-[1.4] font-bold">{title}</div>}
          {subtitle && <div className="text-[14px] text-[var(--qv-9D9FBE)]">{subtitle}</div>}
        </div>
      )}
      {children}
    </form>
  );
}

export function ActionsRow({ children }: { children: ReactNode }) {
  const inPopup = useInsidePopup();
  return (
    <div className={inPopup ? "mt-2 flex flex-row-reverse gap-3" : "flex flex-col items-stretch gap-2"}>{children}</div>
  );
}

export function FormError({ children }: { children: ReactNode }) {
  return (
    <p role="alert" className="-mt-2 text-[14px] leading-5 text-[#FF6B6B]">
      {children}
    </p>
  );
}
