import { useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useStore } from '../session/useStore';
import { TIMEFRAMES, type ChartConfig, type Timeframe } from './constants';
import { contextMenuRows, MENU_ASSUMED_SIZE, menuPlacement, runMenuAction, type MenuDeps, type ToggleOption } from './contextMenu';
import type { ContextMenuAnchor } from './interaction';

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
  const box = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState(MENU_ASSUMED_SIZE);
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
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const measured = { w: el.offsetWidth, h: el.offsetHeight };
    if (measured.w !== size.w || measured.h !== size.h) setSize(measured);
  }, [size.w, size.h, rows.length]);
  const place = menuPlacement(at.x, at.y, size.w, size.h, window.innerWidth, window.innerHeight);
  const deps: MenuDeps = { ...actions, cfg };
  return createPortal(
    <div
      ref={box}
      className="ctxmenu"
      style={{ position: 'fixed', left: place.left, top: place.top }}
      onMouseLeave={actions.close}
      onContextMenu={(e) => e.preventDefault()}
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
