// Short tags made from a closed deal's server comment ("Auto closed by SL|Copy auto close by TP" gives
// "[sl] [tp] copy trade"): only phrases the terminal knows become tags, the rest of the comment is dropped.

/** Stop reasons by word (trimmed, upper case). */
export const STOP_REASON_TAGS: Readonly<Record<string, string>> = {
  SL: '[sl]',
  TP: '[tp]',
  STOP_OUT: '[so]',
  'STOP OUT': '[so]',
  SO: '[so]',
};

function stopReasonTag(word: string): string | undefined {
  const key = word.trim().toUpperCase();
  return Object.prototype.hasOwnProperty.call(STOP_REASON_TAGS, key) ? STOP_REASON_TAGS[key] : undefined;
}

/** One known phrase (matched on the piece in lower case) and the tag it gives; null adds nothing. */
interface CommentPhrase {
  matches: (lower: string) => boolean;
  tag: (piece: string) => string | null;
}

const AUTO_CLOSED = 'auto closed by ';
const COPY_CLOSE = 'copy auto close';
const PARTIAL_CLOSE = 'partial close of #';

/** The first phrase that fits a piece decides its tag. */
export const COMMENT_PHRASES: readonly CommentPhrase[] = [
  {
    matches: (lower) => lower.startsWith(AUTO_CLOSED),
    tag: (piece) => stopReasonTag(piece.slice(AUTO_CLOSED.length)) ?? null,
  },
  {
    matches: (lower) => lower.startsWith(COPY_CLOSE),
    tag: (piece) => {
      const reason = stopReasonTag(piece.slice(piece.lastIndexOf(' ') + 1));
      return reason === undefined ? 'copy trade' : `${reason} copy trade`;
    },
  },
  {
    matches: (lower) => lower.startsWith(PARTIAL_CLOSE),
    tag: (piece) => `Partial close of #${piece.slice(PARTIAL_CLOSE.length).toUpperCase()}`,
  },
  { matches: (lower) => lower === 'pending order expired', tag: () => 'expired' },
  { matches: (lower) => lower.startsWith('cancelled by manager'), tag: () => 'cancelled by dealer' },
];

/** The tags of a deal comment joined by blanks; empty when the comment is missing or holds no known phrase. */
export function formatDealComment(comment: string | null | undefined): string {
  const tags: string[] = [];
  for (const raw of (typeof comment === 'string' ? comment : '').split('|')) {
    const piece = raw.trim();
    if (piece === '') continue;
    const lower = piece.toLowerCase();
    const tag = COMMENT_PHRASES.find((phrase) => phrase.matches(lower))?.tag(piece);
    if (tag) tags.push(tag);
  }
  return tags.join(' ');
}
