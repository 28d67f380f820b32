import { TIMEFRAMES, type Timeframe } from '../chart/constants';
import { LogoFull } from '../session/Logo';
import { ToolIcon } from './icons';
import { FULL_SCREEN_TOOL, TOOLBAR, type ToolbarActions, type ToolbarState } from './toolbar';

interface ToolbarProps {
  state: ToolbarState;
  actions: ToolbarActions;
  activeTf: Timeframe;
  setTimeframe: (tf: Timeframe) => void;
  toggleFullScreen: () => void;
  newChartOpen: boolean;
  /** Symbols of the New Chart list, in Market Watch order. */
  symbols: readonly string[];
  openChart: (symbol: string) => void;
  closeNewChartList: () => void;
}

export function Toolbar(p: ToolbarProps) {
  return (
    <div className="toolbar">
      {TOOLBAR.map((entry, i) => {
        switch (entry.kind) {
          case 'sep':
            return <span key={i} className="sep" />;
          case 'timeframes':
            return TIMEFRAMES.map((tf) => (
              <button key={tf} className={tf === p.activeTf ? 'tf on' : 'tf'} onClick={() => p.setTimeframe(tf)}>
                {tf}
              </button>
            ));
          case 'fullscreen':
            return (
              <button key={i} className="tool" title={FULL_SCREEN_TOOL.title} onClick={p.toggleFullScreen}>
                <ToolIcon name={FULL_SCREEN_TOOL.icon} />
              </button>
            );
          case 'button':
            return (
              <button
                key={i}
                className={entry.className}
                title={entry.title}
                disabled={entry.disabled?.(p.state) ?? false}
                onClick={() => entry.run(p.actions)}
              >
                <ToolIcon name={entry.icon} />
                {entry.text}
              </button>
            );
          case 'tool': {
            const isNewChart = entry.icon === 'newchart';
            return (
              <button
                key={i}
                className={entry.on?.(p.state) ? 'tool on' : 'tool'}
                title={entry.title}
                onClick={(e) => {
                  // The New Chart tool toggles its list itself; the window's click would close it again.
                  if (isNewChart) e.stopPropagation();
                  entry.run(p.actions);
                }}
              >
                <ToolIcon name={entry.icon} />
                {isNewChart && p.newChartOpen && (
                  <NewChartList symbols={p.symbols} openChart={p.openChart} close={p.closeNewChartList} />
                )}
              </button>
            );
          }
        }
      })}
      <span className="brand">
        <LogoFull size={20} />
      </span>
    </div>
  );
}

function NewChartList({ symbols, openChart, close }: { symbols: readonly string[]; openChart: (s: string) => void; close: () => void }) {
  return (
    <div className="dropdown nc-menu" onClick={(e) => e.stopPropagation()}>
      <div className="nc-title">Open a new chart window</div>
      {symbols.map((symbol) => (
        <div
          key={symbol}
          onClick={() => {
            close();
            openChart(symbol);
          }}
        >
          {symbol}
        </div>
      ))}
    </div>
  );
}
