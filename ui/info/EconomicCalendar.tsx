import { useCallback, useMemo, useState, type CSSProperties } from 'react';
import { api } from '../session/api';
import { errorText } from '../session/errorText';
import { readLocal, writeLocal } from '../session/storage';
import type { CalendarEvent } from '../session/types';
import {
  CAL_IMPACTS_KEY,
  CAL_WEEK_KEY,
  CALENDAR_PRIORITIES,
  CALENDAR_RELOAD_MS,
  calendarRows,
  impactCounts,
  loadCalendarImpacts,
  noEventsText,
  normalizeImpact,
  parseCalendarWeek,
  toggleImpact,
  type PriorityKey,
} from './calendar';
import { cellText } from './infoFormat';
import { useServerLoad } from './useServerLoad';

const COLOR_OF: Readonly<Record<PriorityKey, string>> = Object.fromEntries(
  CALENDAR_PRIORITIES.map((p) => [p.key, p.color]),
) as Record<PriorityKey, string>;

const requestCalendar = () => api.calendar();

/** The economic calendar: today's or this week's events of the chosen priorities, reloaded every ten minutes. */
export function EconomicCalendar() {
  const [events, setEvents] = useState<CalendarEvent[] | null>(null);
  const [error, setError] = useState('');
  const [selected, setSelected] = useState<PriorityKey[]>(loadCalendarImpacts);
  const [week, setWeek] = useState(() => parseCalendarWeek(readLocal(CAL_WEEK_KEY)));

  const onReply = useCallback((list: CalendarEvent[]) => {
    setEvents(list);
    setError('');
  }, []);
  const onFailure = useCallback((e: unknown) => setError(errorText(e)), []);
  const reload = useServerLoad(requestCalendar, onReply, onFailure, CALENDAR_RELOAD_MS);

  const counts = useMemo(() => impactCounts(events ?? []), [events]);
  // The past marks and the Today filter follow the moment of rendering.
  const now = Date.now();
  const rows = events === null ? [] : calendarRows(events, selected, week, now);

  const chooseWeek = (next: boolean) => {
    setWeek(next);
    writeLocal(CAL_WEEK_KEY, next ? '1' : '0');
  };
  const toggle = (key: PriorityKey) => {
    const next = toggleImpact(selected, key);
    setSelected(next);
    writeLocal(CAL_IMPACTS_KEY, JSON.stringify(next));
  };

  return (
    <div className="ins">
      <div className="ins-bar">
        <span className="seg">
          <button type="button" className={week ? undefined : 'on'} onClick={() => chooseWeek(false)}>
            Today
          </button>
          <button type="button" className={week ? 'on' : undefined} onClick={() => chooseWeek(true)}>
            This week
          </button>
        </span>
        <span className="ins-label">Priority:</span>
        {CALENDAR_PRIORITIES.map((p) => {
          const on = selected.includes(p.key);
          return (
            <label key={p.key} className={on ? 'imp on' : 'imp'} style={{ '--c': p.color } as CSSProperties}>
              <input type="checkbox" checked={on} onChange={() => toggle(p.key)} />
              <i />
              {p.label} <small>{counts[p.key]}</small>
            </label>
          );
        })}
        <span className="ins-grow" />
        <a className="ins-link" role="button" onClick={reload}>
          Refresh
        </a>
      </div>
      {events === null ? (
        <div className="muted ins-empty">{error !== '' ? `Calendar unavailable: ${error}` : 'Loading calendar…'}</div>
      ) : (
        <table className="grid ins-cal">
          <thead>
            <tr>
              <th>Time</th>
              <th>Currency</th>
              <th>Priority</th>
              <th>Event</th>
              <th className="r">Actual</th>
              <th className="r">Forecast</th>
              <th className="r">Previous</th>
            </tr>
          </thead>
          <tbody>
            {rows.length === 0 ? (
              <tr>
                <td className="muted" colSpan={7}>
                  {noEventsText(week)}
                </td>
              </tr>
            ) : (
              rows.map((row) =>
                row.kind === 'day' ? (
                  <tr key={row.key} className="ins-day">
                    <td colSpan={7}>{row.text}</td>
                  </tr>
                ) : (
                  <tr key={row.key} className={row.past ? 'past' : undefined}>
                    <td>{row.time}</td>
                    <td>
                      <b>{row.event.country}</b>
                    </td>
                    <td>
                      <span className="imp-tag" style={{ background: COLOR_OF[normalizeImpact(row.event.impact)] }}>
                        {row.event.impact || '—'}
                      </span>
                    </td>
                    <td>{row.event.title}</td>
                    <td className="r">
                      <b>{cellText(row.event.actual)}</b>
                    </td>
                    <td className="r">{cellText(row.event.forecast)}</td>
                    <td className="r">{cellText(row.event.previous)}</td>
                  </tr>
                ),
              )
            )}
          </tbody>
        </table>
      )}
    </div>
  );
}
