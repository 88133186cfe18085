// The editable rich-text field of the slot details: a description (saved when
// the field loses focus) or, with `onSubmit`, a comment (sent with a double
// Enter or the send button, after which the field empties).

import { Bold, Link, List, ListOrdered, Pilcrow, SendHorizontal, Strikethrough } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { enterStep } from "./enterKeys";
import { HtmlSanitizer, htmlToPlainText } from "./htmlSanitizer";

export interface RichTextEditorProps {
  placeholder: string;
  value: string;
  onChange?: (html: string) => void;
  onSubmit?: (html: string) => void;
  autoFocus?: boolean;
}

const POSTED_MS = 700;

function withScheme(answer: string): string {
  return /^https?:\/\//i.test(answer) ? answer : `https://${answer}`;
}

export function RichTextEditor({ placeholder, value, onChange, onSubmit, autoFocus = false }: RichTextEditorProps) {
  const areaRef = useRef<HTMLDivElement>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const [focused, setFocused] = useState(false);
  const [hovered, setHovered] = useState(false);
  const [hasText, setHasText] = useState(() => htmlToPlainText(value) !== "");
  const [sendHover, setSendHover] = useState(false);
  const [posted, setPosted] = useState(false);
  const postedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const lastEnter = useRef(0);
  const editing = useRef(false);
  const latest = useRef({ value, onChange, onSubmit });
  latest.current = { value, onChange, onSubmit };
  const commentMode = onSubmit != null;

  const recompute = () => setHasText(htmlToPlainText(areaRef.current?.innerHTML ?? "") !== "");

  // The value shows whenever it changes, but never replaces what the user is typing.
  useLayoutEffect(() => {
    const area = areaRef.current;
    if (!area || document.activeElement === area) return;
    const clean = HtmlSanitizer(value);
    if (area.innerHTML !== clean) area.innerHTML = clean;
    recompute();
  }, [value]);

  useEffect(() => {
    const area = areaRef.current;
    if (!autoFocus || !area) return;
    area.innerHTML = HtmlSanitizer(latest.current.value);
    area.focus();
    const range = document.createRange();
    range.selectNodeContents(area);
    range.collapse(false);
    const sel = window.getSelection();
    sel?.removeAllRanges();
    sel?.addRange(range);
    requestAnimationFrame(() => rootRef.current?.scrollIntoView({ block: "nearest", behavior: "smooth" }));
    recompute();
    // Only at mount.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Closing while a description is being edited still saves it.
  useEffect(
    () => () => {
      if (postedTimer.current) clearTimeout(postedTimer.current);
      const area = areaRef.current;
      const l = latest.current;
      if (!area || !editing.current || l.onSubmit) return;
      const clean = HtmlSanitizer(area.innerHTML);
      if (clean !== l.value) l.onChange?.(clean);
    },
    [],
  );

  const send = () => {
    const area = areaRef.current;
    if (!area) return;
    const clean = HtmlSanitizer(area.innerHTML);
    area.innerHTML = "";
    setHasText(false);
    if (htmlToPlainText(clean) === "") return;
    latest.current.onSubmit?.(clean);
    setPosted(true);
    if (postedTimer.current) clearTimeout(postedTimer.current);
    postedTimer.current = setTimeout(() => setPosted(false), POSTED_MS);
  };

  const finish = () => {
    if (commentMode) send();
    else areaRef.current?.blur();
  };

  const command = (run: () => void) => (e: React.MouseEvent) => {
    e.preventDefault();
    areaRef.current?.focus();
    run();
    recompute();
  };

  const removeEmptyBlock = () => {
    const area = areaRef.current;
    const node = window.getSelection()?.anchorNode;
    if (!area || !node) return;
    const start = node instanceof Element ? node : node.parentElement;
    const block = start?.closest("li, div, p");
    if (!block || block === area || !area.contains(block)) return;
    if ((block.textContent ?? "").replace(/\u200b/g, "").trim() !== "") return;
    const list = block.tagName === "LI" ? block.parentElement : null;
    block.remove();
    if (list && list.children.length === 0) list.remove();
  };

  const onKeyDown = (e: React.KeyboardEvent<HTMLDivElement>) => {
    if (e.key === "Backspace") {
      const node = window.getSelection()?.anchorNode;
      const start = node instanceof Element ? node : node?.parentElement;
      const item = start?.closest("li");
      if (item && areaRef.current?.contains(item) && (item.textContent ?? "").replace(/\u200b/g, "").trim() === "") {
        e.preventDefault();
        document.execCommand(item.parentElement?.tagName === "OL" ? "insertOrderedList" : "insertUnorderedList");
        recompute();
        return;
      }
    }
    const step = enterStep(e.key, e.shiftKey, e.timeStamp, lastEnter.current);
    lastEnter.current = step.lastEnter;
    if (step.kind === "double") {
      e.preventDefault();
      removeEmptyBlock();
      finish();
    }
  };

  const border = posted ? "#00C7BE" : focused ? "var(--qv-9D9FBE)" : hovered ? "var(--qv-696E8C)" : "var(--qv-3D4657)";
  const fill = focused ? "transparent" : hovered ? "var(--qv-313949)" : "var(--qv-29303D)";
  const toolbarButton = (label: string, icon: React.ReactNode, run: () => void) => (
    <button
      type="button"
      aria-label={label}
      title={label}
      onMouseDown={command(run)}
      className="flex size-6 cursor-pointer items-center justify-center text-[var(--qv-9D9FBE)] hover:text-[var(--qv-FFFFFF)]"
    >
      {icon}
    </button>
  );
  const divider = <span className="h-4 w-px bg-[var(--qv-3D4657)]" />;

  return (
    <div
      ref={rootRef}
      className="relative box-border flex min-h-[44px] flex-col rounded-[4px] p-3 font-manrope"
      style={{ border: `1px solid ${border}`, background: fill, transition: "border-color 200ms ease", gap: focused ? 12 : 0 }}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) {
          e.preventDefault();
          areaRef.current?.focus();
        }
      }}
    >
      {focused && (
        <div className="flex h-6 items-center gap-2">
          {toolbarButton("Add block", <Pilcrow size={16} />, () => document.execCommand("insertParagraph"))}
          {toolbarButton("Link", <Link size={16} />, () => {
            const answer = window.prompt("Link")?.trim();
            if (answer) document.execCommand("createLink", false, withScheme(answer));
          })}
          {divider}
          {toolbarButton("Bold", <Bold size={16} />, () => document.execCommand("bold"))}
          {toolbarButton("Strikethrough", <Strikethrough size={16} />, () => document.execCommand("strikeThrough"))}
          {divider}
          {toolbarButton("Bulleted list", <List size={16} />, () => document.execCommand("insertUnorderedList"))}
          {toolbarButton("Numbered list", <ListOrdered size={16} />, () => document.execCommand("insertOrderedList"))}
        </div>
      )}
      <div className="relative" style={{ paddingBottom: focused ? 20 : 0 }}>
        {!hasText && !focused && (
          <div className="pointer-events-none absolute left-0 top-0 text-[14px] leading-5 text-[var(--qv-9D9FBE)]">{placeholder}</div>
        )}
        <div
          ref={areaRef}
          contentEditable
          suppressContentEditableWarning
          role="textbox"
          aria-multiline="true"
          aria-label={placeholder}
          className="rich-text min-h-5 break-words text-[14px] leading-5 text-[var(--qv-FFFFFF)] outline-none"
          onFocus={() => {
            editing.current = true;
            setFocused(true);
          }}
          onBlur={() => {
            editing.current = false;
            setFocused(false);
            recompute();
            const l = latest.current;
            if (l.onSubmit || !areaRef.current) return;
            const clean = HtmlSanitizer(areaRef.current.innerHTML);
            if (clean !== l.value) l.onChange?.(clean);
          }}
          onInput={recompute}
          onKeyDown={onKeyDown}
        />
      </div>
      {focused && (
        <div className="absolute flex items-center gap-1" style={{ right: 9, bottom: 9 }}>
          <span className="block h-3 w-[118px] text-right text-[10px] leading-3 text-[var(--qv-696E8C)]">Double-enter to send</span>
          <button
            type="button"
            aria-label="Send"
            onMouseEnter={() => setSendHover(true)}
            onMouseLeave={() => setSendHover(false)}
            onMouseDown={(e) => {
              e.preventDefault();
              finish();
            }}
            className="flex size-6 cursor-pointer items-center justify-center active:scale-90"
            style={{
              color: posted ? "#00C7BE" : sendHover ? "var(--qv-FFFFFF)" : "var(--qv-696E8C)",
              transform: posted ? "translateX(3px)" : undefined,
              transition: "color 150ms ease, transform 200ms ease",
            }}
          >
            <SendHorizontal size={16} />
          </button>
        </div>
      )}
    </div>
  );
}
