// The script editor's unsaved text, kept in local storage per account while it differs from the saved copy: a
// session that ends (an expired token, a logout, a closed window) does not take the user's work with it, and the
// editor offers it back when it next opens for that account.
import { isRecord, parseJson, readLocal, writeLocal } from '../session/storage';

/** The editor's text and name; `id` when it is the text of a stored script. */
export interface EditorDraft {
  id?: string;
  name: string;
  source: string;
}

/** Local storage key of an account's draft. */
export const draftKey = (accountNo: string): string => `qv_editor_draft_${accountNo}`;

/** The account's kept draft, or null when there is none or it cannot be read. */
export function readDraft(accountNo: string): EditorDraft | null {
  const stored = parseJson(readLocal(draftKey(accountNo)));
  if (!isRecord(stored) || typeof stored.name !== 'string' || typeof stored.source !== 'string') return null;
  const draft: EditorDraft = { name: stored.name, source: stored.source };
  if (typeof stored.id === 'string' && stored.id !== '') draft.id = stored.id;
  return draft;
}

/** Keeps the draft (null forgets it). A full or blocked storage keeps nothing; the editor goes on as before. */
export function writeDraft(accountNo: string, draft: EditorDraft | null): void {
  writeLocal(draftKey(accountNo), draft === null ? null : JSON.stringify(draft));
}

/**
 * Whether the editor holds unsaved work: its name or text differ from the copy it was opened with or last
 * saved. `saved` is null when no saved copy is known to match (a draft brought back), which counts as unsaved
 * until it is saved.
 */
export function isUnsaved(editor: { name: string; source: string }, saved: { name: string; source: string } | null): boolean {
  return saved === null || editor.name !== saved.name || editor.source !== saved.source;
}

/** The line that offers a kept draft back. */
export const draftOfferText = (draft: EditorDraft): string => `Unsaved text of "${draft.name}" was kept from your last session.`;
