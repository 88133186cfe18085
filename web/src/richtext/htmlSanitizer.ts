// Every rich text the page saves or shows passes here: the HTML is parsed and
// rebuilt from a short list of elements, with no attributes but the address
// of a safe link. Text always survives; markup that is not listed does not.

const KEPT = new Set(["B", "STRONG", "U", "S", "A", "UL", "OL", "LI", "BR", "P", "DIV"]);

/** Addresses a kept link may carry: the web only, in any case. */
export function isSafeHref(href: string): boolean {
  return /^https?:\/\//i.test(href);
}

function rebuild(from: Node, into: Node, doc: Document): void {
  for (const child of Array.from(from.childNodes)) {
    if (child.nodeType === Node.TEXT_NODE) {
      into.appendChild(doc.createTextNode(child.textContent ?? ""));
      continue;
    }
    if (child.nodeType !== Node.ELEMENT_NODE) continue;
    const el = child as Element;
    const tag = el.tagName.toUpperCase();
    // A template's content is not among its children; what it holds is dropped with it.
    if (!KEPT.has(tag)) {
      rebuild(el, into, doc);
      continue;
    }
    const copy = doc.createElement(tag.toLowerCase());
    if (tag === "A") {
      const href = el.getAttribute("href");
      if (href != null && isSafeHref(href)) {
        copy.setAttribute("href", href);
        copy.setAttribute("target", "_blank");
        copy.setAttribute("rel", "noreferrer");
      }
    }
    rebuild(el, copy, doc);
    into.appendChild(copy);
  }
}

export function HtmlSanitizer(html: string): string {
  const parsed = new DOMParser().parseFromString(html ?? "", "text/html");
  const out = document.implementation.createHTMLDocument("");
  const box = out.createElement("div");
  rebuild(parsed.body, box, out);
  return box.innerHTML;
}

/** The text of the HTML, trimmed: tells whether a rich text is empty. */
export function htmlToPlainText(html: string): string {
  const parsed = new DOMParser().parseFromString(html ?? "", "text/html");
  return (parsed.body.textContent ?? "").trim();
}
