import { useEffect, useRef, useState } from 'react';
import { CHART_NOTICE_EVENT, type ChartNoticeDetail } from './constants';
import { NOTICE_MS, noticeToShow } from './notices';

/** Shows the notices sent to the charts while this chart is the active one; each for four seconds. */
export function ChartNotice({ active, notify }: { active: boolean; notify: boolean }) {
  const [notice, setNotice] = useState<ChartNoticeDetail | null>(null);
  // Read when a notice arrives, not when the listener was added.
  const flags = useRef({ active, notify });
  useEffect(() => {
    flags.current = { active, notify };
  });
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onNotice = (e: Event) => {
      const shown = noticeToShow((e as CustomEvent<unknown>).detail, flags.current.active, flags.current.notify);
      if (!shown) return;
      clearTimeout(timer);
      setNotice(shown);
      timer = setTimeout(() => setNotice(null), NOTICE_MS);
    };
    window.addEventListener(CHART_NOTICE_EVENT, onNotice);
    return () => {
      window.removeEventListener(CHART_NOTICE_EVENT, onNotice);
      clearTimeout(timer);
    };
  }, []);
  if (!notice) return null;
  return <div className={notice.ok ? 'chart-notice' : 'chart-notice bad'}>{notice.text}</div>;
}
