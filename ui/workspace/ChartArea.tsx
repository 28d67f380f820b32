import { chartHandle } from '../chart/chartHandles';
import { ChartView } from '../chart/ChartView';
import { ErrorBoundary } from '../session/ErrorBoundary';
import { ChartWindowIdContext } from '../chart/useChartHandle';
import { addJournal } from '../session/store';
import { oneClickDeps, oneClickTrade } from '../trading/oneClickTrade';
import { activeWindowOf, type ChartWindow } from './chartWindows';
import { ToolIcon } from './icons';
import { scriptErrorLine } from './journalLines';
import { gridColumns, isTiled } from './tiling';
import { useWorkspace } from './useWorkspace';
import {
  activateChartWindow,
  closeChartWindow,
  handleChartDrop,
  maximiseChartWindow,
  openDialog,
  setCfg,
  setChartTimeframe,
  setNewChartOpen,
  setTool,
} from './writers';

/** The one-click panel of a chart window reports on that window's chart. */
const chartWindowTradeDeps = (windowId: string) => oneClickDeps((text, ok) => chartHandle(windowId)?.notice(text, ok));

const useActiveId = () => useWorkspace((w) => activeWindowOf(w.wins, w.activeId)?.id ?? '');

/** The chart view of one chart window, with the shared chart settings. */
function ChartViewPlace({ win, active }: { win: ChartWindow; active: boolean }) {
  const scripts = useWorkspace((w) => w.chartScripts);
  const indicators = useWorkspace((w) => w.indicators);
  const cfg = useWorkspace((w) => w.cfg);
  const tool = useWorkspace((w) => w.tool);
  return (
    <ErrorBoundary name={`Chart ${win.symbol},${win.tf}`}>
      <ChartView
        symbol={win.symbol}
        tf={win.tf}
        active={active}
        onOrder={(side, lots) => void oneClickTrade(win.symbol, side, lots, chartWindowTradeDeps(win.id))}
        scripts={scripts}
        onScriptError={(name, message) => addJournal(scriptErrorLine(name, message))}
        indicators={indicators}
        cfg={cfg}
        setCfg={setCfg}
        tool={active ? tool : 'cursor'}
        setTool={setTool}
        setTf={(tf) => setChartTimeframe(win.id, tf)}
        onIndicatorsList={() => openDialog('list', {})}
        onDropItem={handleChartDrop}
        onProperties={() => openDialog('chartProperties', {})}
      />
    </ErrorBoundary>
  );
}

/** The chart windows: all of them tiled in a grid, or the active one alone. */
export function ChartArea() {
  const windows = useWorkspace((w) => w.wins);
  const tileMode = useWorkspace((w) => w.tileMode);
  const activeId = useActiveId();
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
            onMouseDownCapture={active ? undefined : () => activateChartWindow(win)}
          >
            {tiled && (
              <div className="cwin-title">
                <ToolIcon name="candles" /> {`${win.symbol},${win.tf}`}
                <span className="cwin-btns">
                  <span
                    title="Maximize"
                    onClick={(e) => {
                      e.stopPropagation();
                      maximiseChartWindow(win);
                    }}
                  >
                    ▢
                  </span>
                  <span
                    title="Close"
                    onClick={(e) => {
                      e.stopPropagation();
                      closeChartWindow(win.id);
                    }}
                  >
                    ✕
                  </span>
                </span>
              </div>
            )}
            <ChartWindowIdContext value={win.id}>
              <ChartViewPlace win={win} active={active} />
            </ChartWindowIdContext>
          </div>
        );
      })}
    </div>
  );
}

/** One tab per chart window in list order, then "+" for a new chart. */
export function ChartTabs() {
  const windows = useWorkspace((w) => w.wins);
  const activeId = useActiveId();
  return (
    <div className="tabs charts">
      {windows.map((win) => (
        <span key={win.id} className={win.id === activeId ? 'on' : undefined} onClick={() => activateChartWindow(win)}>
          <span>{`${win.symbol},${win.tf}`}</span>
          {windows.length > 1 && (
            <span
              className="tab-x"
              title="Close chart"
              onClick={(e) => {
                // Closing from the tab leaves the active window as it was.
                e.stopPropagation();
                closeChartWindow(win.id);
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
          setNewChartOpen(true);
        }}
      >
        +
      </span>
    </div>
  );
}
