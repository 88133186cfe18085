import { Avatar } from "@base-ui/react/avatar";
import { cn } from "../lib/cn";

const SIZE = { sm: 24, md: 32, lg: 40 } as const;

/** Initials of a name: the first letters of its first two words, upper case. */
export function initialsOf(name: string): string {
  return name
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((w) => [...w][0]!.toUpperCase())
    .join("");
}

export interface PersonAvatarProps {
  name: string;
  src?: string;
  color?: string;
  size?: keyof typeof SIZE;
  className?: string;
}

export function PersonAvatar({ name, src, color, size = "md", className }: PersonAvatarProps) {
  const px = SIZE[size];
  return (
    <Avatar.Root
      className={cn("inline-flex shrink-0 items-center justify-center overflow-hidden rounded-full select-none", className)}
      style={{ width: px, height: px }}
    >
      {src ? <Avatar.Image src={src} alt="" className="size-full object-cover" /> : null}
      <Avatar.Fallback
        className="flex size-full items-center justify-center text-white font-semibold"
        style={{ background: color || "var(--qv-3D4657)", fontSize: Math.round(px * 0.38) }}
      >
        {initialsOf(name)}
      </Avatar.Fallback>
    </Avatar.Root>
  );
}
