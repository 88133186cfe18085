// The card that opens under (or over) a selected slot bar: status and next
// step, lock, delete, title, length, due date, description and comments.
// Every change goes back to the screen through the callbacks.

import { AlertTriangle, Calendar, Check, ChevronDown, Clock, Link as LinkIcon, Lock, LockOpen, MoreHorizontal, Play, Trash2, X } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { CommandApi } from "../transport/commandApi";
import type { Assignee, Slot, SlotComment, SlotStatus, UpdateSlotPatch } from "../transport/records";
import { STATUS_DISPLAY } from "../theme/statusStyle";
import { hoursText } from "../theme/timeTexts";
import { ConfirmDialog } from "../ui/ConfirmDialog";
import { htmlToPlainText } from "../richtext/htmlSanitizer";
import { RichTextEditor } from "../richtext/RichTextEditor";
import { spotlightFade } from "../ui/spotlightFade";
import { CommentList } from "./CommentList";
import { DueDatePicker } from "./DueDatePicker";
import { OptionsMenu } from "./OptionsMenu";
import { CARD_WIDTH, placePopover, type AnchorBox } from "./popoverPlacement";
import { asanaDueLabel, dayLabel, deadlineDay, isLateSlot, STATUS_DOTS, statusChoices, statusLabel } from "./slotFacts";

export interface SlotDetailsPopoverProps {
  slot: Slot;
  assignees: Assignee[];
  comments: SlotComment[];
  anchor: AnchorBox;
  onPatch: (slotId: string, patch: UpdateSlotPatch) => void;
  onDelete: (slotId: string) => void;
  onComment: (html: string) => Promise<unknown>;
  onEditComment: (commentId: string, html: string) => void;
  onDeleteComment: (commentId: string) => void;
  /** Whether the viewer may edit and delete a comment. */
  mayChangeComment: (comment: SlotComment) => boolean;
  onClose: () => void;
  taskTimes: { totalMs: number; percentLeft: number };
  /** Width taken by an open Asana pane at the right. */
  paneWidth?: number;
}

const STATUS_NAMES = Object.fromEntries(Object.entries(STATUS_DISPLAY).map(([k, v]) => [k, v.name])) as Record<SlotStatus, string>;

function Dot({ colour }: { colour: string }) {
  return <span className="inline-block size-4 shrink-0 rounded-full" style={{ background: colour }} />;
}

export function SlotDetailsPopover(props: SlotDetailsPopoverProps) {
  const { anchor, onClose, paneWidth = 0 } = props;
  const [win, setWin] = useState({ width: window.innerWidth, height: window.innerHeight });
  useEffect(() => {
    const resize = () => setWin({ width: window.innerWidth, height: window.innerHeight });
    window.addEventListener("resize", resize);
    return () => window.removeEventListener("resize", resize);
  }, []);
  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    window.addEventListener("keydown", key);
    return () => window.removeEventListener("keydown", key);
  }, [onClose]);
  const place = placePopover(anchor, win, paneWidth);
  const below = place.side === "below";
  return createPortal(
    <div
      data-slot-popover=""
      className="fixed font-manrope"
      style={{ left: place.left, top: place.top, bottom: place.bottom, width: CARD_WIDTH, zIndex: 50 }}
      onMouseDown={(e) => e.stopPropagation()}
      onPointerDown={(e) => e.stopPropagation()}
    >
      {below && <Arrow left={place.arrowLeft} up />}
      <div
        className="slot-comments-scroll overflow-y-auto rounded-[12px] border border-[var(--qv-border-strong)] bg-[var(--qv-212631)]"
        style={{ maxHeight: place.maxHeight, marginTop: below ? 6 : 0, marginBottom: below ? 0 : 6 }}
      >
        <SlotDetailsPanel {...props} />
      </div>
      {!below && <Arrow left={place.arrowLeft} up={false} />}
    </div>,
    document.body,
  );
}

function Arrow({ left, up }: { left: number; up: boolean }) {
  return (
    <svg
      width="12"
      height="6"
      viewBox="0 0 12 6"
      className="absolute"
      style={{ left, [up ? "top" : "bottom"]: 0, transform: up ? undefined : "rotate(180deg)" }}
      aria-hidden
    >
      <path d="M0 6 6 0l6 6Z" fill="var(--qv-212631)" stroke="var(--qv-border-strong)" />
    </svg>
  );
}

export function SlotDetailsPanel({
  slot,
  assignees,
  comments,
  onPatch,
  onDelete,
  onComment,
  onEditComment,
  onDeleteComment,
  mayChangeComment,
  onClose,
  taskTimes,
}: SlotDetailsPopoverProps) {
  const offline = slot.delta !== "";
  const [draft, setDraft] = useState(slot.title);
  const [editingTitle, setEditingTitle] = useState(false);
  const [statusOpen, setStatusOpen] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [commentMenu, setCommentMenu] = useState<string | null>(null);
  const [editingComment, setEditingComment] = useState<string | null>(null);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [posting, setPosting] = useState(false);
  const [asanaNote, setAsanaNote] = useState<string | null>(null);
  const [glow, setGlow] = useState<{ id: string; intensity: number } | null>(null);
  const seen = useRef<Set<string>>(new Set(comments.map((c) => c.id)));
  const justPosted = useRef(false);
  const glowCancel = useRef<(() => void) | null>(null);
  const statusRef = useRef<HTMLDivElement>(null);
  const rightRef = useRef<HTMLDivElement>(null);
  const titleSave = useRef({ editing: false, draft: slot.title, slot });
  titleSave.current = { editing: editingTitle, draft, slot };

  // A new slot or title resets the drafts and closes the menus.
  useEffect(() => {
    setDraft(slot.title);
    setEditingTitle(false);
    setStatusOpen(false);
    setMenuOpen(false);
    setCommentMenu(null);
    setEditingComment(null);
  }, [slot.id, slot.title]);
  useEffect(() => {
    glowCancel.current?.();
    justPosted.current = false;
    setGlow(null);
    seen.current = new Set(comments.map((c) => c.id));
    // Only a change of slot resets the glow.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [slot.id]);

  // The comment just posted scrolls into view and glows once it arrives.
  useLayoutEffect(() => {
    const ids = comments.map((c) => c.id);
    const fresh = ids.find((id) => !seen.current.has(id));
    seen.current = new Set(ids);
    if (!justPosted.current || !fresh) return;
    justPosted.current = false;
    requestAnimationFrame(() => {
      [...document.querySelectorAll<HTMLElement>("[data-comment-id]")].find((el) => el.dataset.commentId === fresh)?.scrollIntoView({ block: "nearest", behavior: "smooth" });
      glowCancel.current?.();
      glowCancel.current = spotlightFade((i) => setGlow({ id: fresh, intensity: i }));
    });
  }, [comments]);
  useEffect(() => () => glowCancel.current?.(), []);

  // A press outside a menu's own area closes it.
  useEffect(() => {
    const press = (e: MouseEvent) => {
      const t = e.target as Element;
      if (t.closest?.("[data-options-menu]")) return;
      if (!statusRef.current?.contains(t)) setStatusOpen(false);
      if (!rightRef.current?.contains(t)) setMenuOpen(false);
      if (!t.closest?.("[data-comment-head]")) setCommentMenu(null);
    };
    document.addEventListener("mousedown", press, true);
    return () => document.removeEventListener("mousedown", press, true);
  }, []);

  const saveTitle = () => {
    const { draft: text, slot: s } = titleSave.current;
    const t = text.trim();
    if (t !== "" && t !== s.title) onPatch(s.id, { title: t });
    else setDraft(s.title);
  };
  // Closing while the title is being edited still saves it.
  useEffect(
    () => () => {
      if (titleSave.current.editing) saveTitle();
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );

  const late = isLateSlot(slot);
  const dot = offline ? STATUS_DOTS.offline : STATUS_DOTS[slot.status];
  const choices = statusChoices(slot);
  const next: { label: string; icon: React.ReactNode; status: SlotStatus } | null =
    slot.status === "pending" || slot.status === "return"
      ? { label: "Start", icon: <Play size={20} />, status: "started" }
      : slot.status === "started" && slot.asanaGid === ""
        ? { label: "Mark as done", icon: <Check size={20} />, status: "done" }
        : null;

  const runNext = () => {
    if (!next) return;
    onPatch(slot.id, { status: next.status });
    if (next.status === "started" && slot.asanaGid !== "") {
      setAsanaNote(null);
      CommandApi.asanaComment(slot.asanaGid, "Status: started").catch(() =>
        setAsanaNote("Started here, but the comment could not be posted to Asana."),
      );
    }
  };

  const post = (html: string) => {
    if (posting || htmlToPlainText(html) === "") return;
    setPosting(true);
    justPosted.current = true;
    onComment(html).finally(() => setPosting(false));
  };

  return (
    <div className="flex flex-col gap-8 p-6 text-[var(--qv-FFFFFF)]">
      <div className="flex items-center justify-between">
        <div className="flex items-center gap-3">
          <div ref={statusRef} className="relative">
            <button
              type="button"
              className="flex cursor-pointer items-center gap-2 text-[14px]"
              onClick={() => !offline && setStatusOpen((o) => !o)}
            >
              <Dot colour={dot} />
              {statusLabel(slot, STATUS_NAMES)}
              {!offline && <ChevronDown size={14} />}
            </button>
            {statusOpen && (
              <div
                role="listbox"
                className="absolute left-0 z-[2] w-[160px] overflow-hidden rounded-[4px] border border-[var(--qv-border-strong)] bg-[var(--qv-212631)]"
                style={{ top: "calc(100% + 8px)" }}
              >
                {choices.map((s) => (
                  <button
                    key={s}
                    type="button"
                    role="option"
                    aria-selected={false}
                    className="flex h-11 w-full cursor-pointer items-center gap-2 border-b border-[var(--qv-3D4657)] px-3 text-left text-[14px] hover:bg-[rgb(var(--qv-tint)/0.06)]"
                    onClick={() => {
                      setStatusOpen(false);
                      onPatch(slot.id, { status: s });
                    }}
                  >
                    <Dot colour={STATUS_DOTS[s]} />
                    {STATUS_NAMES[s]}
                  </button>
                ))}
              </div>
            )}
          </div>
          {slot.status === "started" && <span className="text-[14px] text-[var(--qv-9D9FBE)]">{taskTimes.percentLeft}% left</span>}
        </div>
        <div ref={rightRef} className="relative flex items-center gap-6">
          <button type="button" aria-label="More actions" className="cursor-pointer text-[var(--qv-9D9FBE)]" onClick={() => setMenuOpen((o) => !o)}>
            <MoreHorizontal size={20} />
          </button>
          {menuOpen && (
            <OptionsMenu
              align="right"
              items={[
                offline
                  ? { label: "Offline slots can't be deleted", icon: <Trash2 size={20} />, disabled: true }
                  : { label: "Delete", icon: <Trash2 size={20} />, onSelect: () => (setMenuOpen(false), setConfirmDelete(true)) },
                { label: "Copy link", icon: <LinkIcon size={20} />, disabled: true },
              ]}
            />
          )}
          {!offline && (
            <button
              type="button"
              aria-label={slot.locked ? "Unlock slot" : "Lock slot"}
              aria-pressed={slot.locked}
              title={slot.locked ? "Locked: can't be moved or resized. Click to unlock" : "Lock: keep this slot in place"}
              className="cursor-pointer text-[var(--qv-9D9FBE)]"
              onClick={() => onPatch(slot.id, { locked: !slot.locked })}
            >
              {slot.locked ? <Lock size={20} /> : <LockOpen size={20} />}
            </button>
          )}
          <button type="button" aria-label="Close" className="cursor-pointer text-[var(--qv-9D9FBE)]" onClick={onClose}>
            <X size={20} />
          </button>
        </div>
      </div>

      <div className="relative flex flex-col gap-2" style={{ paddingRight: next ? 60 : 0 }}>
        {next && (
          <button
            type="button"
            aria-label={next.label}
            title={next.label}
            className="absolute right-0 top-0 flex size-12 cursor-pointer items-center justify-center rounded-[4px] bg-[#00A49D] text-white"
            onClick={runNext}
          >
            {next.icon}
          </button>
        )}
        {asanaNote && <div className="text-[12px] text-[#FFC247]">{asanaNote}</div>}
        {slot.asanaPath && (
          <div className="truncate text-[14px] text-[var(--qv-9D9FBE)]" title={slot.asanaPath}>
            {slot.asanaPath}
          </div>
        )}
        {editingTitle ? (
          <input
            autoFocus
            aria-label="Title"
            value={draft}
            onChange={(e) => setDraft(e.target.value)}
            onBlur={() => {
              setEditingTitle(false);
              saveTitle();
            }}
            onKeyDown={(e) => {
              if (e.key === "Enter") e.currentTarget.blur();
            }}
            className="bg-transparent text-[24px] font-bold outline-none"
          />
        ) : (
          <button type="button" className="cursor-text text-left text-[24px] font-bold" onClick={() => setEditingTitle(true)}>
            {slot.title || "Task name"}
          </button>
        )}
        <div className="flex items-center gap-6 text-[14px]">
          <span className="flex items-center gap-2">
            <Clock size={16} />
            {hoursText(taskTimes.totalMs)}
          </span>
          {slot.asanaGid !== "" ? <AsanaDue slot={slot} late={late} /> : <DueDatePicker deadlineAt={slot.deadlineAt} late={late} onPick={(d) => onPatch(slot.id, { deadlineAt: d })} />}
        </div>
      </div>

      <RichTextEditor
        placeholder="Description"
        value={slot.description}
        onChange={(html) => {
          if (html !== slot.description) onPatch(slot.id, { description: html });
        }}
      />

      <div className="flex flex-col gap-3">
        <div className="text-[10px] font-semibold uppercase tracking-[0.8px] text-[var(--qv-9D9FBE)]">Comments</div>
        <CommentList
          comments={comments}
          assignees={assignees}
          menuOpen={commentMenu}
          setMenuOpen={setCommentMenu}
          editing={editingComment}
          setEditing={setEditingComment}
          glow={glow}
          mayChange={mayChangeComment}
          onEditComment={onEditComment}
          onDeleteComment={onDeleteComment}
        />
        <RichTextEditor placeholder="Your comment" value="" onSubmit={post} />
      </div>

      <ConfirmDialog
        open={confirmDelete}
        message="Delete this task?"
        subtitle="This action can't be undone."
        onCancel={() => setConfirmDelete(false)}
        onYes={() => {
          setConfirmDelete(false);
          onDelete(slot.id);
        }}
      />
    </div>
  );
}

function AsanaDue({ slot, late }: { slot: Slot; late: boolean }) {
  const day = deadlineDay(slot.deadlineAt);
  const label = slot.asanaDue ? asanaDueLabel(slot.asanaDue) : day != null ? dayLabel(day) : "No due date";
  const prev = slot.duePrev ? asanaDueLabel(slot.duePrev) : null;
  const title = `${late ? "Ends after the Asana due date" : "Due date in Asana"}${prev ? `\nDeadline changed in Asana: ${prev} → ${label}` : ""}`;
  return (
    <span className="flex items-center gap-2" title={title} style={{ color: late ? "#FFC247" : undefined }}>
      <Calendar size={16} />
      {label}
      {late && <AlertTriangle size={14} />}
      {prev && <s className="text-[12px] text-[var(--qv-9D9FBE)]">{prev}</s>}
    </span>
  );
}
