import { useCallback, useEffect, useRef, useState } from 'react';
import { CHART_NOTICE_EVENT, type ChartNoticeDetail } from './constants';
import { NOTICE_MS, noticeToShow } from './notices';

/**
 * The notice a chart view shows: those sent to all charts (shown by the active one) and those sent to this
 * chart's window alone (`show`), each while `notify` is on, for four seconds; a new one replaces the last.
 */
export function useChartNotice(active: boolean, notify: boolean): { notice: ChartNoticeDetail | null; show: (text: string, ok: boolean) => void } {
  const [notice, setNotice] = useState<ChartNoticeDetail | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // Read when a notice arrives, not when the listener was added.
  const flags = useRef({ active, notify });
  useEffect(() => {
    flags.current = { active, notify };
  });
  const put = useCallback((shown: ChartNoticeDetail | null) => {
    if (!shown) return;
    clearTimeout(timer.current);
    setNotice(shown);
    timer.current = setTimeout(() => setNotice(null), NOTICE_MS);
  }, []);
  useEffect(() => {
    const onNotice = (e: Event) => put(noticeToShow((e as CustomEvent<unknown>).detail, flags.current.active, flags.current.notify));
    window.addEventListener(CHART_NOTICE_EVENT, onNotice);
    return () => {
      window.removeEventListener(CHART_NOTICE_EVENT, onNotice);
      clearTimeout(timer.current);
    };
  }, [put]);
  const show = useCallback((text: string, ok: boolean) => put(noticeToShow({ text, ok }, true, flags.current.notify)), [put]);
  return { notice, show };
}

export function ChartNotice({ notice }: { notice: ChartNoticeDetail | null }) {
  if (!notice) return null;
  return <div className={notice.ok ? 'chart-notice' : 'chart-notice bad'}>{notice.text}</div>;
}
