import * as v from 'valibot';
import { describe, expect, it } from 'vitest';
import { REPLY_SCHEMAS } from '../session/replies';
import type { MailMessage, NotificationMessage } from '../session/types';
import { mailboxItems, markItemRead } from './mailboxItems';

const mail = (id: string, created_at: string, read_at = '', sent_by = 'Desk'): MailMessage => ({
  id,
  sent_by,
  subject: `mail ${id}`,
  body: `body ${id}`,
  created_at,
  read_at,
});
const note = (id: string, created_at: string, read_at?: string): NotificationMessage => ({
  id,
  sent_by: '',
  title: `note ${id}`,
  body: '<b>not bold</b>',
  created_at,
  ...(read_at === undefined ? {} : { read_at }),
});

describe('the merged mailbox', () => {
  it('orders mail and notifications together, newest first, unreadable and missing times last', () => {
    const items = mailboxItems(
      [mail('m1', '2024-06-03 14:30:10'), mail('m2', 'yesterday'), mail('m3', '2024-06-03T14:30:05Z', '2024-06-03 15:00:00')],
      [note('n1', '2024-06-03 14:30:20'), note('n2', ''), note('n3', '2024-06-01T00:00:00Z')],
    );
    // Berlin is two hours ahead in June: 14:30:05Z is 16:30:05 there, later than the zone-less local texts.
    expect(items.map((i) => i.id)).toEqual(['m3', 'n1', 'm1', 'n3', 'm2', 'n2']);
  });

  it('maps each kind into one row shape', () => {
    const [fromNote, fromMail] = mailboxItems([mail('m1', '2024-06-03 10:00:00', '2024-06-03 11:00:00')], [note('n1', '2024-06-03 12:00:00')]);
    expect(fromNote).toEqual({ id: 'n1', from: 'Quorvex', subject: 'note n1', body: '<b>not bold</b>', at: '2024-06-03 12:00:00', unread: true });
    expect(fromMail).toEqual({ id: 'm1', from: 'Desk', subject: 'mail m1', body: 'body m1', at: '2024-06-03 10:00:00', unread: false });
  });

  it('survives records with missing or odd members', () => {
    // As the endpoint table reads them: a numeric id is its digits, other members of the wrong type are empty.
    const odd = v.parse(REPLY_SCHEMAS.mail, [{ id: 7, subject: null, created_at: 12 }]);
    expect(mailboxItems(odd, [])).toEqual([{ id: '7', from: 'Quorvex', subject: '', body: '', at: '', unread: true }]);
  });

  it('marks one message read without touching the others, and keeps the list when nothing changes', () => {
    const items = mailboxItems([mail('m1', '2024-06-03 10:00:00'), mail('m2', '2024-06-03 09:00:00')], []);
    const next = markItemRead(items, 'm2');
    expect(next.map((i) => i.unread)).toEqual([true, false]);
    expect(next[0]).toBe(items[0]);
    expect(markItemRead(next, 'm2')).toBe(next);
    expect(markItemRead(next, 'missing')).toBe(next);
  });
});
