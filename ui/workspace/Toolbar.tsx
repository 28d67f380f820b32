import { useRef } from 'react';
import { TIMEFRAMES } from '../chart/constants';
import { LogoFull } from '../session/Logo';
import { useStore } from '../session/useStore';
import { commandActions } from './commandActions';
import { ToolIcon } from './icons';
import { TOOLBAR } from './toolbarTable';
import { useCommandState } from './useCommandState';
import { useToolbarLabels } from './useToolbarLabels';
import { openChartWindow, setActiveTimeframe, setNewChartOpen } from './writers';
import { useWorkspace } from './useWorkspace';

export function Toolbar() {
  const state = useCommandState();
  const newChartOpen = useWorkspace((w) => w.newChartOpen);
  const rowRef = useRef<HTMLDivElement>(null);
  const labelsShown = useToolbarLabels(rowRef);
  return (
    <div className="toolbar" ref={rowRef}>
      {TOOLBAR.map((entry, i) => {
        switch (entry.kind) {
          case 'sep':
            return <span key={i} className="sep" />;
          case 'timeframes':
            return TIMEFRAMES.map((tf) => (
              <button key={tf} className={tf === state.activeTf ? 'tf on' : 'tf'} onClick={() => setActiveTimeframe(tf)}>
                {tf}
              </button>
            ));
          case 'button':
            return (
              <button
                key={i}
                className={entry.className}
                title={entry.title}
                disabled={entry.disabled?.(state) ?? false}
                onClick={() => entry.run(commandActions)}
                data-labelled
              >
                <ToolIcon name={entry.icon} />
                {labelsShown && entry.text}
              </button>
            );
          case 'tool': {
            const isNewChart = entry.id === 'newChartList';
            return (
              <button
                key={i}
                className={entry.on?.(state) ? 'tool on' : 'tool'}
                title={entry.title}
                disabled={entry.disabled?.(state) ?? false}
                onClick={(e) => {
                  // The New Chart tool toggles its list itself; the window's click would close it again.
                  if (isNewChart) e.stopPropagation();
                  entry.run(commandActions);
                }}
              >
                <ToolIcon name={entry.icon} />
                {isNewChart && newChartOpen && <NewChartList />}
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

/** The symbols of the New Chart list, in Market Watch order. */
function NewChartList() {
  const symbols = useStore((s) => s.order);
  return (
    <div className="dropdown nc-menu" onClick={(e) => e.stopPropagation()}>
      <div className="nc-title">Open a new chart window</div>
      {symbols.map((symbol) => (
        <div
          key={symbol}
          onClick={() => {
            setNewChartOpen(false);
            openChartWindow(symbol);
          }}
        >
          {symbol}
        </div>
      ))}
    </div>
  );
}
