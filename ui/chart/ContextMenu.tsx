import { useSyncExternalStore, type SyntheticEvent } from 'react';
import { createPortal } from 'react-dom';
import { refreshAccount } from '../session/marketData';
import { sendOrder } from '../session/orders';
import { addJournal } from '../session/store';
import { useMenuPlacement } from '../session/useMenuPlacement';
import { useStore } from '../session/useStore';
import { TIMEFRAMES, type ChartConfig, type Timeframe } from './constants';
import { contextMenuRows, MENU_ASSUMED_SIZE, runMenuAction, type MenuDeps, type ToggleOption } from './contextMenuRows';
import type { ChartInteraction, ContextMenuAnchor } from './interaction';
import { loadObjects, subscribeObjects } from './objectsStore';
import { placePendingOrder } from './tradeLevels';

const stop = (e: SyntheticEvent) => e.stopPropagation();

/** An open context menu: where it was asked for on the chart and in the window. */
export interface OpenMenu {
  anchor: ContextMenuAnchor;
  at: { x: number; y: number };
}

/** What the menu asks of the chart view's owner: orders, the indicator list, chart settings and timeframe. */
export interface ChartMenuOwner {
  onOrder: (side: 'BUY' | 'SELL', lots: number) => void;
  onIndicatorsList: () => void;
  cfg: ChartConfig;
  setCfg: (cfg: ChartConfig) => void;
  onProperties: () => void;
  setTf: (tf: Timeframe) => void;
}

interface ChartContextMenuProps {
  menu: OpenMenu;
  view: ChartMenuOwner;
  symbol: string;
  tf: Timeframe;
  digits: number;
  lots: number;
  mayTrade: boolean;
  interaction: ChartInteraction;
  close: () => void;
}

/** The context menu of one chart view, acting on that chart, its symbol's objects and the shared configuration. */
export function ChartContextMenu({ menu, view, symbol, tf, digits, lots, mayTrade, interaction, close }: ChartContextMenuProps) {
  const objects = useSyncExternalStore(
    (changed) => subscribeObjects(symbol, changed),
    () => loadObjects(symbol),
  );
  const actions: Omit<MenuDeps, 'cfg'> = {
    close,
    order: (side) => view.onOrder(side, lots),
    pending: (order, price) =>
      void placePendingOrder(symbol, order, lots, price, digits, { placeOrder: sendOrder, journal: addJournal, refreshAccount }),
    indicators: view.onIndicatorsList,
    deleteObject: interaction.deleteObject,
    deleteAll: interaction.deleteAllObjects,
    patchCfg: (patch) => view.setCfg({ ...view.cfg, ...patch }),
    properties: view.onProperties,
    zoom: interaction.zoom,
  };
  return (
    <ContextMenu
      at={menu.at}
      anchor={menu.anchor}
      symbol={symbol}
      tf={tf}
      digits={digits}
      lots={lots}
      mayTrade={mayTrade}
      hasObjects={objects.length > 0}
      cfg={view.cfg}
      actions={actions}
      setTf={view.setTf}
    />
  );
}

interface ContextMenuProps {
  /** The right-click in window coordinates. */
  at: { x: number; y: number };
  anchor: ContextMenuAnchor;
  symbol: string;
  tf: Timeframe;
  digits: number;
  lots: number;
  mayTrade: boolean;
  hasObjects: boolean;
  cfg: Pick<ChartConfig, 'type' | ToggleOption>;
  actions: Omit<MenuDeps, 'cfg'>;
  setTf: (tf: Timeframe) => void;
}

/**
 * The chart's context menu. It lives in a fixed layer on the page rather than inside the chart, and is moved to
 * stay inside the window, so a small tiled chart window never cuts it off. Its trading rows follow the live quote.
 */
export function ContextMenu({ at, anchor, symbol, tf, digits, lots, mayTrade, hasObjects, cfg, actions, setTf }: ContextMenuProps) {
  const tick = useStore((s) => (Object.hasOwn(s.ticks, symbol) ? s.ticks[symbol] : undefined));
  const rows = contextMenuRows({
    mayTrade,
    bid: tick?.bid ?? 0,
    ask: tick?.ask ?? 0,
    lots,
    digits,
    price: anchor.price,
    obj: anchor.obj,
    hasObjects,
    cfg,
  });
  const place = useMenuPlacement(at.x, at.y, MENU_ASSUMED_SIZE, rows.length);
  const deps: MenuDeps = { ...actions, cfg };
  return createPortal(
    <div
      ref={place.box}
      className="ctxmenu"
      style={{ position: 'fixed', left: place.left, top: place.top }}
      onMouseLeave={actions.close}
      // React passes a portal's events to the chart it was opened from; the chart must not see them as its own.
      onPointerDown={stop}
      onPointerMove={stop}
      onPointerUp={stop}
      onWheel={stop}
      onDoubleClick={stop}
      onContextMenu={(e) => {
        e.preventDefault();
        e.stopPropagation();
      }}
    >
      {rows.map((row, i) => {
        if (row.row === 'sep') return <div key={i} className="sep" />;
        if (row.row === 'tfs')
          return (
            <div key={i} className="ctx-tfs">
              {TIMEFRAMES.map((code) => (
                <span
                  key={code}
                  className={code === tf ? 'on' : undefined}
                  onClick={() => {
                    actions.close();
                    setTf(code);
                  }}
                >
                  {code}
                </span>
              ))}
            </div>
          );
        return (
          <div key={i} onClick={() => runMenuAction(row.action, deps)}>
            <span>{row.label}</span>
            {row.hint && <small>{row.hint}</small>}
          </div>
        );
      })}
    </div>,
    document.body,
  );
}
