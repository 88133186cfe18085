/** The product name: two plain letters, four bold in the accent colour, the rest plain. */
export function Wordmark({ name = "Tidemarrow" }: { name?: string }) {
  return (
    <span>
      {name.slice(0, 2)}
      <b className="font-bold text-[#00A49D]">{name.slice(2, 6)}</b>
      {name.slice(6)}
    </span>
  );
}
