import { useCallback, useState } from 'react';
import { api } from '../session/api';
import type { NewsItem } from '../session/types';
import { formatDayTime } from './infoFormat';
import { useServerLoad } from './useServerLoad';

const requestNews = () => api.news();

/** The market news as a list whose entries open their body on a click, one at a time. */
export function MarketNews() {
  const [items, setItems] = useState<NewsItem[] | null>(null);
  const [openId, setOpenId] = useState<string | null>(null);
  // A failed load shows the empty list's text: news are not worth an error on screen.
  const onFailure = useCallback(() => setItems([]), []);
  useServerLoad(requestNews, setItems, onFailure, null);

  if (items === null) return <div className="muted ins-empty">Loading news…</div>;
  if (items.length === 0) return <div className="muted ins-empty">No news yet.</div>;
  return (
    <div className="ins ins-list">
      {items.map((item, index) => {
        const id = item.id;
        const isOpen = openId === id;
        return (
          <div key={`${index}-${id}`} className="ins-item" onClick={() => setOpenId(isOpen ? null : id)}>
            <div className="ins-head">
              <span className="ins-cat">{(item.category || 'General').toUpperCase()}</span>
              <b>{item.title}</b>
              <span className="ins-grow" />
              <small>{formatDayTime(item.time)}</small>
            </div>
            {isOpen && <div className="ins-body">{item.body}</div>}
          </div>
        );
      })}
    </div>
  );
}
