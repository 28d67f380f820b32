import { useState } from 'react';
import { readLocal, writeLocal } from '../session/storage';
import { EconomicCalendar } from './EconomicCalendar';
import { MarketNews } from './MarketNews';
import { NEWS_VIEW_KEY, parseNewsView, type NewsView } from './news';

const VIEWS: readonly { view: NewsView; label: string }[] = [
  { view: 'calendar', label: 'Economic calendar' },
  { view: 'news', label: 'Market news' },
];

/** The Toolbox tab "News": the economic calendar or the market news, as last chosen. */
export function NewsTab() {
  const [view, setView] = useState<NewsView>(() => parseNewsView(readLocal(NEWS_VIEW_KEY)));
  const choose = (next: NewsView) => {
    setView(next);
    writeLocal(NEWS_VIEW_KEY, next);
  };
  return (
    <div className="ins">
      <div className="ins-bar">
        <span className="seg">
          {VIEWS.map((v) => (
            <button key={v.view} type="button" className={view === v.view ? 'on' : undefined} onClick={() => choose(v.view)}>
              {v.label}
            </button>
          ))}
        </span>
      </div>
      {view === 'calendar' ? <EconomicCalendar /> : <MarketNews />}
    </div>
  );
}
