import { useStore } from '../../session/useStore';

/** The terminal's journal, newest line first, as the store keeps it. */
export function JournalTab() {
  const journal = useStore((s) => s.journal);
  return (
    <div className="journal">
      {journal.map((line, i) => (
        <div key={i}>{line}</div>
      ))}
    </div>
  );
}
