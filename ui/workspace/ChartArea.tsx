import type { ReactNode } from 'react';
import type { ChartWindow } from './chartWindows';
import { ToolIcon } from './icons';
import { gridColumns, isTiled } from './tiling';

interface ChartAreaProps {
  windows: readonly ChartWindow[];
  activeId: string;
  tileMode: boolean;
  activate: (win: ChartWindow) => void;
  close: (id: string) => void;
  maximise: (win: ChartWindow) => void;
  renderChart: (win: ChartWindow, active: boolean) => ReactNode;
}

/** The chart windows: all of them tiled in a grid, or the active one alone. */
export function ChartArea({ windows, activeId, tileMode, activate, close, maximise, renderChart }: ChartAreaProps) {
  const tiled = isTiled(tileMode, windows.length);
  const shown = tiled ? windows : windows.filter((w) => w.id === activeId);
  return (
    <div
      className={tiled ? 'charts-area tiled' : 'charts-area max'}
      style={tiled ? { gridTemplateColumns: gridColumns(windows.length) } : undefined}
    >
      {shown.map((win) => {
        const active = win.id === activeId;
        return (
          <div
            key={win.id}
            className={active ? 'cwin active' : 'cwin'}
            data-id={win.id}
            // Capture: the window is active before its chart view sees the press.
            onMouseDownCapture={active ? undefined : () => activate(win)}
          >
            {tiled && (
              <div className="cwin-title">
                <ToolIcon name="candles" /> {`${win.symbol},${win.tf}`}
                <span className="cwin-btns">
                  <span
                    title="Maximize"
                    onClick={(e) => {
                      e.stopPropagation();
                      maximise(win);
                    }}
                  >
                    ▢
                  </span>
                  <span
                    title="Close"
                    onClick={(e) => {
                      e.stopPropagation();
                      close(win.id);
                    }}
                  >
                    ✕
                  </span>
                </span>
              </div>
            )}
            {renderChart(win, active)}
          </div>
        );
      })}
    </div>
  );
}

interface ChartTabsProps {
  windows: readonly ChartWindow[];
  activeId: string;
  activate: (win: ChartWindow) => void;
  close: (id: string) => void;
  openNewChartList: () => void;
}

/** One tab per chart window in list order, then "+" for a new chart. */
export function ChartTabs({ windows, activeId, activate, close, openNewChartList }: ChartTabsProps) {
  return (
    <div className="tabs charts">
      {windows.map((win) => (
        <span key={win.id} className={win.id === activeId ? 'on' : undefined} onClick={() => activate(win)}>
          {`${win.symbol},${win.tf}`}
          {windows.length > 1 && (
            <span
              className="tab-x"
              title="Close chart"
              onClick={(e) => {
                // Closing from the tab leaves the active window as it was.
                e.stopPropagation();
                close(win.id);
              }}
            >
              ×
            </span>
          )}
        </span>
      ))}
      <span
        className="tab-add"
        title="New chart"
        onClick={(e) => {
          e.stopPropagation();
          openNewChartList();
        }}
      >
        +
      </span>
    </div>
  );
}
