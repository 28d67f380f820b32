import { parseServerTime } from '../session/serverTime';
import type { MailMessage, NotificationMessage } from '../session/types';

// The mailbox merges the account's mail and notifications into one list, newest first.

/** A minute between reloads while the mailbox is shown. */
export const MAILBOX_RELOAD_MS = 60_000;

/** The sender of a message that names none. */
export const DEFAULT_SENDER = 'Quorvex';

export interface MailboxItem {
  id: string;
  from: string;
  subject: string;
  body: string;
  /** The server's date-time text, as received. */
  at: string;
  unread: boolean;
}

function item(message: MailMessage | NotificationMessage, subject: string): MailboxItem {
  const from = message.sent_by ?? '';
  return {
    id: message.id,
    from: from === '' ? DEFAULT_SENDER : from,
    subject,
    body: message.body,
    at: message.created_at,
    unread: (message.read_at ?? '') === '',
  };
}

/**
 * Mail first, then notifications, then sorted newest first by their read times; a time that cannot be read
 * (a missing one included) sorts after every readable one, so a malformed stamp never tops the list.
 */
export function mailboxItems(mail: readonly MailMessage[], notifications: readonly NotificationMessage[]): MailboxItem[] {
  const items = [...mail.map((m) => item(m, m.subject)), ...notifications.map((n) => item(n, n.title))];
  const keyed = items.map((entry, index) => ({ entry, index, at: parseServerTime(entry.at) }));
  keyed.sort((a, b) => {
    if (a.at === null || b.at === null) {
      if (a.at !== b.at) return a.at === null ? 1 : -1;
      // Two unreadable times: by their texts, greatest first, as the server's own order would have it.
      return a.entry.at < b.entry.at ? 1 : a.entry.at > b.entry.at ? -1 : a.index - b.index;
    }
    return b.at - a.at || a.index - b.index;
  });
  return keyed.map((k) => k.entry);
}

/** The list with the message of `id` read; the same list when it is not there or already read. */
export function markItemRead(items: readonly MailboxItem[], id: string): readonly MailboxItem[] {
  const index = items.findIndex((m) => m.id === id && m.unread);
  if (index < 0) return items;
  const next = items.slice();
  next[index] = { ...items[index], unread: false };
  return next;
}
