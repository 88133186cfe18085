// What the slot's card shows: status and next step, the actions, title,
// length, due date, description and comments. Every change goes back to
// the screen through the callbacks; the panel keeps only its drafts and
// which of its menus is open.

import { Check, Clock, Play } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { CommandApi } from "../transport/commandApi";
import type { SlotStatus } from "../transport/records";
import { hoursText } from "../theme/timeTexts";
import { ConfirmDialog } from "../ui/ConfirmDialog";
import { htmlToPlainText } from "../richtext/htmlSanitizer";
import { RichTextEditor } from "../richtext/RichTextEditor";
import { AsanaDue } from "./AsanaDue";
import { CommentList } from "./CommentList";
import { DueDatePicker } from "./DueDatePicker";
import { SlotActions } from "./SlotActions";
import type { SlotDetailsPopoverProps } from "./SlotDetailsPopover";
import { isLateSlot } from "./slotFacts";
import { StatusPicker } from "./StatusPicker";
import { useCommentGlow } from "./useCommentGlow";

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
  const [draft, setDraft] = useState(slot.title);
  const [editingTitle, setEditingTitle] = useState(false);
  const [statusOpen, setStatusOpen] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [commentMenu, setCommentMenu] = useState<string | null>(null);
  const [editingComment, setEditingComment] = useState<string | null>(null);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [posting, setPosting] = useState(false);
  const [asanaNote, setAsanaNote] = useState<string | null>(null);
  const { glow, posted } = useCommentGlow(slot.id, comments);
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
    posted();
    onComment(html).finally(() => setPosting(false));
  };

  return (
    <div className="flex flex-col gap-8 p-6 text-[var(--qv-FFFFFF)]">
      <div className="flex items-center justify-between">
        <div className="flex items-center gap-3">
          <StatusPicker slot={slot} areaRef={statusRef} open={statusOpen} setOpen={setStatusOpen} onPick={(status) => onPatch(slot.id, { status })} />
          {slot.status === "started" && <span className="text-[14px] text-[var(--qv-9D9FBE)]">{taskTimes.percentLeft}% left</span>}
        </div>
        <SlotActions
          slot={slot}
          areaRef={rightRef}
          menuOpen={menuOpen}
          setMenuOpen={setMenuOpen}
          onAskDelete={() => setConfirmDelete(true)}
          onLock={(locked) => onPatch(slot.id, { locked })}
          onClose={onClose}
        />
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
