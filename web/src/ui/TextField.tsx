import { Eye, EyeOff } from "lucide-react";
import { forwardRef, useState, type ComponentProps } from "react";
import { cn } from "../lib/cn";

export type TextFieldProps = Omit<ComponentProps<"input">, "ref">;

/** An input; a password field gets an eye button that shows or hides the text. */
export const TextField = forwardRef<HTMLInputElement, TextFieldProps>(function TextField(
  { type = "text", className, ...rest },
  ref,
) {
  const [shown, setShown] = useState(false);
  const password = type === "password";
  return (
    <div className="relative w-full">
      <input
        ref={ref}
        type={password && shown ? "text" : type}
        className={cn(
          "h-8 w-full rounded-[4px] border border-[var(--qv-3D4657)] bg-[var(--qv-29303D)] px-3 text-[14px] font-manrope",
          "text-[var(--qv-FFFFFF)] caret-[#00A49D] placeholder:text-[var(--qv-9D9FBE)] outline-none",
          "focus:border-[var(--qv-FFFFFF)] focus:bg-transparent aria-[invalid=true]:border-[#FF6B6B] disabled:opacity-50",
          password && "pr-10",
          className,
        )}
        {...rest}
      />
      {password && (
        <button
          type="button"
          tabIndex={-1}
          aria-label={shown ? "Hide password" : "Show password"}
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => setShown((v) => !v)}
          className="absolute right-3 top-1/2 flex size-5 -translate-y-1/2 items-center justify-center text-[var(--qv-9D9FBE)] cursor-pointer"
        >
          {shown ? <EyeOff size={16} /> : <Eye size={16} />}
        </button>
      )}
    </div>
  );
});
