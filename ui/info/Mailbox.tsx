import { useState } from 'react';
import { api } from '../session/api';
import type { MailMessage, NotificationMessage } from '../session/types';
import { formatDateTime } from './infoFormat';
import { MAILBOX_RELOAD_MS, mailboxItems, markItemRead, type MailboxItem } from './mailboxItems';
import { useServerLoad } from './useServerLoad';

/** Mail and notifications side by side; a failure of either counts as an empty list of that kind. */
const requestMailbox = async (): Promise<MailboxItem[]> => {
  const [mail, notifications] = await Promise.all([
    api.mail().catch((): MailMessage[] => []),
    api.notifications().catch((): NotificationMessage[] => []),
  ]);
  return mailboxItems(mail, notifications);
};

// Never called: the request above turns every failure into an empty list.
const ignoreFailure = () => {};

/** The Toolbox tab "Mailbox": mail and notifications, newest first, unread in bold, marked read when opened. */
export function Mailbox() {
  const [items, setItems] = useState<readonly MailboxItem[] | null>(null);
  const [openId, setOpenId] = useState<string | null>(null);
  useServerLoad(requestMailbox, setItems, ignoreFailure, MAILBOX_RELOAD_MS);

  const open = (item: MailboxItem) => {
    setOpenId((current) => (current === item.id ? null : item.id));
    if (!item.unread) return;
    api.markRead(item.id).catch(() => {
      // The next load shows what the server has stored; an unread mark is no reason to bother the user.
    });
    setItems((list) => (list === null ? list : markItemRead(list, item.id)));
  };

  if (items === null) return <div className="muted ins-empty">Loading mailbox…</div>;
  if (items.length === 0) {
    return <div className="muted ins-empty">No messages. Messages and notices from Quorvex appear here.</div>;
  }
  return (
    <table className="grid trade mailbox">
      <thead>
        <tr>
          <th>From</th>
          <th>Subject</th>
          <th>Time</th>
        </tr>
      </thead>
      <tbody>
        {items.map((item, index) => {
          const isOpen = openId === item.id;
          return [
            <tr key={`${index}-${item.id}`} className={item.unread ? 'unread' : undefined} onClick={() => open(item)}>
              <td>{item.from}</td>
              <td>{item.unread ? <b>{item.subject}</b> : item.subject}</td>
              <td>{formatDateTime(item.at)}</td>
            </tr>,
            isOpen && (
              <tr key={`${index}-${item.id}-body`} className="mail-body">
                <td colSpan={3}>{item.body}</td>
              </tr>
            ),
          ];
        })}
      </tbody>
    </table>
  );
}
