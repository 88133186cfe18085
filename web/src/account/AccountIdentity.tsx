// The signed-in person as the account card shows them: the photo (a click
// picks another) and the name and position, each edited in place.

import { Upload } from "lucide-react";
import { useRef } from "react";
import { readPhoto } from "../people/readPhoto";
import type { SessionUser } from "../transport/records";
import type { AccountPanelProps } from "./AccountPanel";
import { InlineEditField } from "./InlineEditField";

type IdentityProps = Pick<AccountPanelProps, "name" | "role" | "onRename" | "onRole" | "onPhoto"> & { user: SessionUser };

export function AccountIdentity({ user, ...p }: IdentityProps) {
  const fileRef = useRef<HTMLInputElement>(null);
  const photo = user.avatarUrl;
  const displayName = p.name ?? user.displayName;
  return (
    <div className="flex items-center gap-4 p-4">
      <button
        type="button"
        aria-label={photo ? "Change photo" : "Add photo"}
        disabled={!p.onPhoto}
        onClick={() => fileRef.current?.click()}
        className="group relative size-20 shrink-0 cursor-pointer overflow-hidden rounded-full disabled:cursor-default"
      >
        {photo ? (
          <>
            <img src={photo} alt="" className="size-full object-cover" />
            <span className="absolute inset-0 hidden items-center justify-center bg-black/50 group-hover:flex">
              <Upload size={20} />
            </span>
          </>
        ) : (
          <span className="flex size-full items-center justify-center bg-[#8C8F99]">
            <Upload size={20} />
          </span>
        )}
      </button>
      <input
        ref={fileRef}
        type="file"
        accept="image/*"
        hidden
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = "";
          // A file that is not an image is ignored.
          if (file && p.onPhoto) readPhoto(file).then(p.onPhoto, () => {});
        }}
      />
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <InlineEditField label="Name" value={displayName} placeholder="Your Name" maxLength={80} required className="text-[18px]" onSave={p.onRename} />
        <InlineEditField
          label="Position"
          value={p.role ?? ""}
          placeholder="Position"
          maxLength={60}
          className="text-[14px] text-[var(--qv-9D9FBE)]"
          onSave={p.onRole}
        />
      </div>
    </div>
  );
}
