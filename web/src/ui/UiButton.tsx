import { Button } from "@base-ui/react/button";
import type { ComponentProps } from "react";
import { cn } from "../lib/cn";

const VARIANTS = {
  default: "bg-[#00A49D] text-white hover:bg-[#00B5AD]",
  outline: "border border-[var(--qv-3D4657)] bg-transparent text-[var(--qv-FFFFFF)] hover:bg-[rgb(var(--qv-tint)/0.04)]",
  secondary: "bg-[var(--qv-29303D)] text-[var(--qv-FFFFFF)] hover:bg-[var(--qv-313949)]",
  ghost: "bg-transparent text-[var(--qv-FFFFFF)] hover:bg-[rgb(var(--qv-tint)/0.04)]",
  destructive: "bg-[#FF6B6B] text-white hover:bg-[#FF7F7F]",
  link: "bg-transparent text-[#00A49D] underline-offset-4 hover:underline",
} as const;

const SIZES = {
  default: "h-8 px-3",
  xs: "h-6 px-2 text-[12px]",
  sm: "h-7 px-2.5",
  lg: "h-9 px-4",
  icon: "size-8",
  "icon-xs": "size-6",
  "icon-sm": "size-7",
  "icon-lg": "size-9",
} as const;

export interface UiButtonProps extends Omit<ComponentProps<"button">, "ref"> {
  variant?: keyof typeof VARIANTS;
  size?: keyof typeof SIZES;
}

export function UiButton({ variant = "default", size = "default", type = "button", className, ...rest }: UiButtonProps) {
  return (
    <Button
      type={type}
      className={cn(
        "inline-flex items-center justify-center gap-1.5 rounded-[4px] text-[14px] font-manrope cursor-pointer",
        "outline-none focus-visible:ring-2 focus-visible:ring-[rgb(var(--qv-tint)/0.6)] disabled:pointer-events-none disabled:opacity-50",
        VARIANTS[variant],
        SIZES[size],
        className,
      )}
      {...rest}
    />
  );
}
