// Every web link on the timeline screen: Asana's web application opens in the
// Asana pane when a handler is set, anything else outside the page. A link in
// editable text opens on a short click and can still be edited after a press
// held for 500 ms.

import { useEffect } from "react";
import { pageShellChannel } from "../transport/invoke";
import { openOutsideWith } from "../transport/shellCommands";

export const ASANA_APP_HOST = "app.asana.com";
const HOLD_MS = 500;
const DRIFT_PX = 4;

let asanaLinkHandler: ((url: string) => void) | null = null;

export function setAsanaLinkHandler(handler: ((url: string) => void) | null): void {
  asanaLinkHandler = handler;
}

/** https on the Asana web-app host itself; subdomains and plain http are not. */
export function isAsanaAppUrl(text: string): boolean {
  try {
    const u = new URL(text);
    return u.protocol === "https:" && u.hostname === ASANA_APP_HOST;
  } catch {
    return false;
  }
}

/**
 * Inside the desktop shell, the shell's opener (web, mail and phone links);
 * elsewhere a new browsing context without opener or referrer. A failed
 * open is not caught: it reaches the page's error reporter.
 */
export function openOutside(url: string): void {
  void openOutsideWith(pageShellChannel(), url, (u) => window.open(u, "_blank", "noopener,noreferrer"));
}

export function openLink(url: string): void {
  if (asanaLinkHandler && isAsanaAppUrl(url)) asanaLinkHandler(url);
  else openOutside(url);
}

const WEB_LINK = /^https?:\/\//i;

function linkOf(target: EventTarget | null): HTMLAnchorElement | null {
  const el = target instanceof Element ? target.closest("a[href]") : null;
  return el instanceof HTMLAnchorElement && WEB_LINK.test(el.getAttribute("href") ?? "") ? el : null;
}

function editableOf(el: Element): HTMLElement | null {
  const host = el.closest('[contenteditable="true"], [contenteditable=""]');
  return host instanceof HTMLElement ? host : null;
}

function caretAt(x: number, y: number): void {
  const doc = document as Document & {
    caretRangeFromPoint?: (x: number, y: number) => Range | null;
    caretPositionFromPoint?: (x: number, y: number) => { offsetNode: Node; offset: number } | null;
  };
  let range: Range | null = null;
  if (doc.caretRangeFromPoint) range = doc.caretRangeFromPoint(x, y);
  else if (doc.caretPositionFromPoint) {
    const pos = doc.caretPositionFromPoint(x, y);
    if (pos) {
      range = document.createRange();
      range.setStart(pos.offsetNode, pos.offset);
    }
  }
  if (!range) return;
  const sel = window.getSelection();
  sel?.removeAllRanges();
  sel?.addRange(range);
}

interface PendingPress {
  link: HTMLAnchorElement;
  editable: HTMLElement | null;
  x: number;
  y: number;
  timer: ReturnType<typeof setTimeout>;
  held: boolean;
}

/** Installs the seven capture listeners for the lifetime of the calling component. */
export function useLinkPolicy(): void {
  useEffect(() => {
    let pending: PendingPress | null = null;
    const drop = () => {
      if (pending) clearTimeout(pending.timer);
      pending = null;
    };
    const down = (e: PointerEvent) => {
      drop();
      if (e.button !== 0) return;
      const link = linkOf(e.target);
      if (!link) return;
      const editable = editableOf(link);
      if (editable) e.preventDefault();
      const press: PendingPress = {
        link,
        editable,
        x: e.clientX,
        y: e.clientY,
        held: false,
        timer: setTimeout(() => {
          press.held = true;
          if (press.editable) {
            press.editable.focus({ preventScroll: true });
            caretAt(press.x, press.y);
          }
        }, HOLD_MS),
      };
      pending = press;
    };
    const move = (e: PointerEvent) => {
      if (pending && !pending.held && Math.hypot(e.clientX - pending.x, e.clientY - pending.y) > DRIFT_PX) drop();
    };
    const up = () => {
      const p = pending;
      pending = null;
      if (!p) return;
      clearTimeout(p.timer);
      if (!p.held) openLink(p.link.href);
    };
    const click = (e: MouseEvent) => {
      const link = linkOf(e.target);
      if (!link) return;
      e.preventDefault();
      if (e.detail === 0) openLink(link.href);
    };
    const mouseDown = (e: MouseEvent) => {
      if (e.button !== 0) return;
      const link = linkOf(e.target);
      if (link && editableOf(link)) e.preventDefault();
    };
    const over = (e: PointerEvent) => {
      const link = linkOf(e.target);
      if (link && editableOf(link) && !link.title) link.title = "Click to open · hold to edit";
    };
    const opts = { capture: true };
    document.addEventListener("pointerdown", down, opts);
    document.addEventListener("pointermove", move, opts);
    document.addEventListener("pointerup", up, opts);
    document.addEventListener("pointercancel", drop, opts);
    document.addEventListener("click", click, opts);
    document.addEventListener("mousedown", mouseDown, opts);
    document.addEventListener("pointerover", over, opts);
    return () => {
      drop();
      document.removeEventListener("pointerdown", down, opts);
      document.removeEventListener("pointermove", move, opts);
      document.removeEventListener("pointerup", up, opts);
      document.removeEventListener("pointercancel", drop, opts);
      document.removeEventListener("click", click, opts);
      document.removeEventListener("mousedown", mouseDown, opts);
      document.removeEventListener("pointerover", over, opts);
    };
  }, []);
}
