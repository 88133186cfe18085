// A plain comment body as text runs and links: each run starting with
// http:// or https:// up to the next white space is a link to itself.

export type TextRun = { text: string; href?: undefined } | { text: string; href: string };

const WEB_ADDRESS = /https?:\/\/\S+/gi;

export function linkifyText(text: string): TextRun[] {
  const runs: TextRun[] = [];
  let at = 0;
  for (const m of text.matchAll(WEB_ADDRESS)) {
    const i = m.index ?? 0;
    if (i > at) runs.push({ text: text.slice(at, i) });
    runs.push({ text: m[0], href: m[0] });
    at = i + m[0].length;
  }
  if (at < text.length) runs.push({ text: text.slice(at) });
  return runs;
}
