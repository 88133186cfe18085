// The round photo button: choose or drop an image file, which becomes the
// person's 160 px photo.

import { ImagePlus } from "lucide-react";
import { useRef, useState } from "react";
import { cn } from "../lib/cn";
import { readPhoto } from "./readPhoto";

export interface PhotoPickerProps {
  photo: string;
  onChange: (dataUrl: string) => void;
  onError: (message: string) => void;
  disabled?: boolean;
}

export function PhotoPicker({ photo, onChange, onError, disabled = false }: PhotoPickerProps) {
  const inputRef = useRef<HTMLInputElement>(null);
  const [dragging, setDragging] = useState(false);
  const take = (file: File | undefined) => {
    if (!file) return;
    readPhoto(file).then(onChange, (e: unknown) => onError(e instanceof Error && e.message ? e.message : "Could not read the photo"));
  };
  return (
    <>
      <button
        type="button"
        disabled={disabled}
        aria-label={photo ? "Change photo" : "Add photo"}
        onClick={() => inputRef.current?.click()}
        onDragOver={(e) => {
          e.preventDefault();
          setDragging(true);
        }}
        onDragLeave={() => setDragging(false)}
        onDrop={(e) => {
          e.preventDefault();
          setDragging(false);
          if (!disabled) take(e.dataTransfer.files[0]);
        }}
        className={cn(
          "group relative flex size-20 shrink-0 cursor-pointer items-center justify-center overflow-hidden rounded-full border border-dashed disabled:cursor-default disabled:opacity-50",
          dragging ? "border-white text-white" : "border-[var(--qv-border-strong)] text-[var(--qv-9D9FBE)]",
        )}
      >
        {photo ? (
          <>
            <img src={photo} alt="" className="absolute inset-0 size-full object-cover" />
            <span className="absolute inset-0 hidden items-center justify-center bg-black/50 text-[12px] text-white group-hover:flex">Change</span>
          </>
        ) : (
          <ImagePlus size={24} />
        )}
      </button>
      <input
        ref={inputRef}
        type="file"
        accept="image/*"
        hidden
        onChange={(e) => {
          take(e.target.files?.[0]);
          e.target.value = "";
        }}
      />
    </>
  );
}
