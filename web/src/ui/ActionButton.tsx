import { Button } from "@base-ui/react/button";
import type { ComponentProps } from "react";
import { cn } from "../lib/cn";
import { useInsidePopup } from "./popupContext";

type Variant = "primary" | "danger" | "text";

const LOOK: Record<Variant, string> = {
  primary: "bg-[#00A49D] hover:bg-[#00B5AD] active:bg-[#00938D] font-bold text-white",
  danger: "bg-[#FF6B6B] hover:bg-[#FF7F7F] active:bg-[#E85F5F] font-bold text-white",
  text: "bg-transparent text-[var(--qv-FFFFFF)] hover:bg-[rgb(var(--qv-tint)/0.04)] active:bg-[rgb(var(--qv-tint)/0.08)]",
};

export interface ActionButtonProps extends Omit<ComponentProps<"button">, "ref"> {
  variant?: Variant;
}

export function ActionButton({ variant = "primary", type = "button", className, ...rest }: ActionButtonProps) {
  const inPopup = useInsidePopup();
  return (
    <Button
      type={type}
      className={cn(
        "rounded-[4px] text-[14px] leading-5 outline-none focus-visible:ring-2 focus-visible:ring-[rgb(var(--qv-tint)/0.6)]",
        "disabled:pointer-events-none disabled:opacity-50 font-manrope cursor-pointer",
        inPopup ? "h-11 min-w-[88px] px-4" : "h-12 w-full",
        LOOK[variant],
        variant === "text" && inPopup && "border border-[var(--qv-3D4657)]",
        className,
      )}
      {...rest}
    />
  );
}
