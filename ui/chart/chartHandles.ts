// What the terminal window can ask of the chart view in one chart window. The chart view registers its handle
// when it mounts (see useChartHandle.ts) and the registration ends when it unmounts, so a handle always
// belongs to a chart that is on screen.

export interface ChartHandle {
  /** Zooms the chart: 1.25 zooms in, 0.8 zooms out. */
  zoom(factor: number): void;
  /** Shows a short notice over the chart; `ok` false shows it in the failure style. */
  notice(text: string, ok?: boolean): void;
  /** The chart's picture as a PNG data URL, or null when there is nothing to save. */
  picture(): Promise<string | null>;
}

const handles = new Map<string, ChartHandle>();

/** Registers the handle of the chart in the window with that id; returns the function that removes it. */
export function registerChartHandle(windowId: string, handle: ChartHandle): () => void {
  handles.set(windowId, handle);
  return () => {
    // A newer registration for the same window (a remount) stays.
    if (handles.get(windowId) === handle) handles.delete(windowId);
  };
}

export function chartHandle(windowId: string): ChartHandle | undefined {
  return handles.get(windowId);
}
