import { createContext, useContext, useEffect, useRef } from 'react';
import { registerChartHandle, type ChartHandle } from './chartHandles';

/** The id of the chart window a chart view is drawn in; the charts area provides it around each window. */
export const ChartWindowIdContext = createContext<string>('');

/**
 * Registers the calling chart view's handle for its chart window while it is mounted. The handle may be a new
 * object at every render: the registration stays and always calls the latest one.
 */
export function useChartHandle(handle: ChartHandle): void {
  const windowId = useContext(ChartWindowIdContext);
  const latest = useRef(handle);
  useEffect(() => {
    latest.current = handle;
  });
  useEffect(() => {
    if (windowId === '') return;
    return registerChartHandle(windowId, {
      zoom: (factor) => latest.current.zoom(factor),
      notice: (text, ok) => latest.current.notice(text, ok),
      picture: () => latest.current.picture(),
    });
  }, [windowId]);
}
