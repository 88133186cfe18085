// The comments of a slot: author, time and body, with "Edit" and "Delete"
// behind a menu where the viewer may change the comment. A body with markup is shown sanitised; a plain body as text
// whose web addresses are links.

import { MoreHorizontal, Pencil, Trash2 } from "lucide-react";
import { useState } from "react";
import { instantInZone } from "../theme/timeTexts";
import { useAppZone } from "../timeline/screen/appZoneContext";
import type { Assignee, SlotComment } from "../transport/records";
import { ConfirmDialog } from "../ui/ConfirmDialog";
import { HtmlSanitizer, htmlToPlainText } from "../richtext/htmlSanitizer";
import { linkifyText } from "../richtext/linkify";
import { RichTextEditor } from "../richtext/RichTextEditor";
import { OptionsMenu } from "./OptionsMenu";
import { stampOf } from "../transport/records";

const LINK_STYLE = { color: "#00C7BE", textDecoration: "underline" } as const;

/**
 * The text of a body without markup. The page's own editor stores every
 * comment as HTML, so one without elements still carries character
 * references ("Tom &amp; Jerry", "a &lt; b"); shown raw they would read as
 * code. With no "<" in it the parser can make no element, only text.
 */
function plainBodyText(body: string): string {
  return new DOMParser().parseFromString(body, "text/html").body.textContent ?? "";
}

export function CommentBody({ body }: { body: string }) {
  if (body.includes("<")) {
    return (
      <div
        className="rich-text comment-rich text-[14px] leading-5 text-[var(--qv-FFFFFF)]"
        dangerouslySetInnerHTML={{ __html: HtmlSanitizer(body) }}
      />
    );
  }
  return (
    <div className="whitespace-pre-wrap break-words text-[14px] leading-5 text-[var(--qv-FFFFFF)]">
      {linkifyText(plainBodyText(body)).map((run, i) =>
        run.href ? (
          <a key={i} href={run.href} target="_blank" rel="noreferrer" style={LINK_STYLE}>
            {run.text}
          </a>
        ) : (
          <span key={i}>{run.text}</span>
        ),
      )}
    </div>
  );
}

export interface CommentListProps {
  comments: SlotComment[];
  assignees: Assignee[];
  menuOpen: string | null;
  setMenuOpen: (id: string | null) => void;
  editing: string | null;
  setEditing: (id: string | null) => void;
  glow: { id: string; intensity: number } | null;
  /** Whether the viewer may edit and delete this comment (the service refuses the others). */
  mayChange: (comment: SlotComment) => boolean;
  onEditComment: (commentId: string, html: string) => void;
  onDeleteComment: (commentId: string) => void;
}

export function CommentList(props: CommentListProps) {
  const { comments, assignees, menuOpen, setMenuOpen, editing, setEditing, glow } = props;
  const [hovered, setHovered] = useState<string | null>(null);
  const appZone = useAppZone();
  const [confirm, setConfirm] = useState<string | null>(null);
  if (comments.length === 0) return <div className="text-[14px] text-[var(--qv-9D9FBE)]">No comments yet</div>;
  return (
    <div className="flex flex-col gap-3">
      {comments.map((c) => {
        const author = assignees.find((a) => a.id === c.authorId);
        const name = author?.name || c.authorName || "Team";
        const created = stampOf(c.createdAt);
        const when = Number.isFinite(created) ? instantInZone(created, appZone) : "";
        const active = hovered === c.id || menuOpen === c.id;
        const i = glow?.id === c.id ? glow.intensity : 0;
        return (
          <div
            key={c.id}
            data-comment-id={c.id}
            className="flex flex-col gap-1 rounded-[4px]"
            style={{ boxShadow: i > 0 ? `0 0 0 1px rgba(0, 199, 190, ${0.22 * i}), 0 0 14px rgba(0, 199, 190, ${0.18 * i})` : undefined }}
            onMouseEnter={() => setHovered(c.id)}
            onMouseLeave={() => setHovered((h) => (h === c.id ? null : h))}
          >
            <div data-comment-head="" className="relative flex items-center gap-2 text-[12px] text-[var(--qv-9D9FBE)]">
              {author?.avatarUrl ? (
                <img src={author.avatarUrl} alt="" className="size-5 rounded-full object-cover" />
              ) : (
                <span className="size-5 rounded-full bg-[var(--qv-3D4657)]" />
              )}
              <span className="font-bold text-[var(--qv-FFFFFF)]">{name}</span>
              {active ? <span>{when}</span> : <ul className="ml-4 list-disc"><li>{when}</li></ul>}
              {active && props.mayChange(c) && (
                <span className="relative">
                  <button
                    type="button"
                    aria-label="Comment actions"
                    className="flex cursor-pointer items-center"
                    onClick={() => setMenuOpen(menuOpen === c.id ? null : c.id)}
                  >
                    <MoreHorizontal size={16} />
                  </button>
                  {menuOpen === c.id && (
                    <OptionsMenu
                      align="left"
                      items={[
                        { label: "Edit", icon: <Pencil size={16} />, onSelect: () => (setMenuOpen(null), setEditing(c.id)) },
                        { label: "Delete", icon: <Trash2 size={16} />, onSelect: () => (setMenuOpen(null), setConfirm(c.id)) },
                      ]}
                    />
                  )}
                </span>
              )}
            </div>
            {editing === c.id && props.mayChange(c) ? (
              <RichTextEditor
                placeholder="Comment"
                value={c.body}
                autoFocus
                onChange={(html) => {
                  setEditing(null);
                  if (htmlToPlainText(html) !== "" && html !== c.body) props.onEditComment(c.id, html);
                }}
              />
            ) : (
              <CommentBody body={c.body} />
            )}
          </div>
        );
      })}
      <ConfirmDialog
        open={confirm != null}
        message="Delete this comment?"
        subtitle="This action can't be undone."
        onCancel={() => setConfirm(null)}
        onYes={() => {
          const id = confirm;
          setConfirm(null);
          if (id) props.onDeleteComment(id);
        }}
      />
    </div>
  );
}
