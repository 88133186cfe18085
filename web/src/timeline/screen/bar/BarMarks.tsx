// The small marks a bar shows before its label: late, locked.

export function LateMark() {
  return (
    <svg width="14" height="14" viewBox="0 0 14 14" role="img" aria-label="Ends after its due date" className="shrink-0">
      <title>Ends after its due date</title>
      <circle cx="7" cy="7" r="6" fill="none" stroke="#FF4D4F" strokeWidth="1.5" />
      <path d="M7 3.8v4M7 10v.2" stroke="#FF4D4F" strokeWidth="1.5" strokeLinecap="round" />
    </svg>
  );
}

export function LockMark() {
  return (
    <svg width="14" height="14" viewBox="0 0 14 14" role="img" aria-label="Locked" className="shrink-0">
      <rect x="2.5" y="6" width="9" height="6.5" rx="1.5" fill="none" stroke="var(--qv-9D9FBE)" strokeWidth="1.3" />
      <path d="M4.5 6V4.5a2.5 2.5 0 0 1 5 0V6" fill="none" stroke="var(--qv-9D9FBE)" strokeWidth="1.3" />
    </svg>
  );
}
