// Chart notices: which arrive on a chart and for how long they stay.

import type { ChartNoticeDetail } from './constants';

export const NOTICE_MS = 4000;

/**
 * The notice to show for an event's detail, or null: only the active chart shows notices, only while `notify` is
 * on, and only a detail with a text (a missing `ok` counts as success).
 */
export function noticeToShow(detail: unknown, active: boolean, notify: boolean): ChartNoticeDetail | null {
  if (!active || !notify || detail === null || typeof detail !== 'object') return null;
  const { text, ok } = detail as Record<string, unknown>;
  if (typeof text !== 'string') return null;
  return { text, ok: ok !== false };
}
