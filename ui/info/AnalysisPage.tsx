import { useCallback, useState } from 'react';
import { api } from '../session/api';
import type { AnalysisItem } from '../session/types';
import { formatDayTime } from './infoFormat';
import { ALL_SYMBOLS, ANALYSIS_SYMBOLS, filterAnalysis, signalClass } from './news';
import { useServerLoad } from './useServerLoad';

const requestAnalysis = () => api.analysis();

const CHIPS: readonly { value: string; label: string }[] = [
  { value: ALL_SYMBOLS, label: 'All' },
  ...ANALYSIS_SYMBOLS.map((symbol) => ({ value: symbol, label: symbol })),
];

/** The Toolbox tab "Articles": the broker's analysis, filtered by symbol, each opening its body on a click. */
export function AnalysisPage() {
  const [items, setItems] = useState<AnalysisItem[] | null>(null);
  const [filter, setFilter] = useState(ALL_SYMBOLS);
  const [openId, setOpenId] = useState<string | null>(null);
  const onFailure = useCallback(() => setItems([]), []);
  useServerLoad(requestAnalysis, setItems, onFailure, null);

  const shown = items === null ? [] : filterAnalysis(items, filter);
  return (
    <div className="ins">
      <div className="ins-bar">
        {CHIPS.map((chip) => (
          <button
            key={chip.value}
            type="button"
            className={filter === chip.value ? 'chip on' : 'chip'}
            onClick={() => setFilter(chip.value)}
          >
            {chip.label}
          </button>
        ))}
      </div>
      {items === null ? (
        <div className="muted ins-empty">Loading analysis…</div>
      ) : shown.length === 0 ? (
        <div className="muted ins-empty">No analysis yet. The daily analysis is published each morning.</div>
      ) : (
        <div className="ins-list">
          {shown.map((item, index) => {
            const id = item.id;
            const isOpen = openId === id;
            const symbol = item.symbol ?? '';
            const signal = item.signal ?? '';
            return (
              <div key={`${index}-${id}`} className="ins-item" onClick={() => setOpenId(isOpen ? null : id)}>
                <div className="ins-head">
                  {symbol !== '' && <span className="ins-sym">{symbol}</span>}
                  {signal !== '' && <span className={`sig ${signalClass(signal)}`}>{signal}</span>}
                  <b>{item.title}</b>
                  <span className="ins-grow" />
                  <small>
                    {item.admin_name ?? ''} · {formatDayTime(item.time)}
                  </small>
                </div>
                {isOpen && <div className="ins-body">{item.body}</div>}
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
