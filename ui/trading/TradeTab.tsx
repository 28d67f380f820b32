import { useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { GridHead, type Heading } from '../session/GridHead';
import { priceDigits } from '../session/orders';
import { ownValue } from '../session/ownValue';
import { serverRecord } from '../session/revaluation';
import { getState } from '../session/store';
import type { PositionWithGaps } from '../session/types';
import { useMenuPlacement } from '../session/useMenuPlacement';
import { useStore } from '../session/useStore';
import { TRAILING_LEVELS } from './format';
import { profitCellClass, summaryCells, watchSummaryRow, watchTradeRow } from './liveRows';
import { closeOrCancel, latestOf, setTrailingStop } from './tradeActions';
import { INCOMPLETE_MARK, INCOMPLETE_TITLE, totalsIncomplete } from './records';
import { tradeRow, trailingMenuEntries, TRAILING_TOOLTIP, type TradeRowView } from './tradeRows';

const HEADINGS: readonly Heading[] = [
  { text: 'Symbol' },
  { text: 'Ticket', right: true },
  { text: 'Time' },
  { text: 'Type' },
  { text: 'Volume', right: true },
  { text: 'Price', right: true },
  { text: 'S / L', right: true },
  { text: 'T / P', right: true },
  { text: 'Price', right: true },
  { text: 'Swap', right: true },
  { text: 'Profit', right: true },
  { text: '' },
];

interface TrailingMenu {
  x: number;
  y: number;
  position: PositionWithGaps;
}

/** The Toolbox's Trade tab: open positions and pending orders, close/cancel, the trailing-stop menu, the summary. */
export function TradeTab() {
  // Ticks revalue the positions: the table renders again only when a row comes or goes, a row when the server's
  // record at its place changes; ticks write the prices, profits and the summary in place.
  const count = useStore((s) => s.positions.length);
  // Positions whose figures could not be read come after the others, their figures empty; they change only with
  // the account poll.
  const unreadable = useStore((s) => s.unreadablePositions);
  // Without a session nothing may be traded from here.
  const readOnly = useStore((s) => s.session?.readOnly ?? true);
  const [menu, setMenu] = useState<TrailingMenu | null>(null);
  // Ids whose close or cancel is on its way: their button stays disabled so a second click sends nothing.
  const inFlight = useRef(new Set<string>());
  const [busy, setBusy] = useState<ReadonlySet<string>>(() => new Set());

  const closeRow = (p: PositionWithGaps) => {
    const id = p.id;
    if (inFlight.current.has(id)) return;
    inFlight.current.add(id);
    setBusy(new Set(inFlight.current));
    void closeOrCancel(p).finally(() => {
      inFlight.current.delete(id);
      setBusy(new Set(inFlight.current));
    });
  };

  const openMenu = (e: ReactMouseEvent, p: PositionWithGaps, isOpen: boolean) => {
    if (readOnly || !isOpen) return;
    e.preventDefault();
    setMenu({ x: e.clientX, y: e.clientY, position: p });
  };

  const chooseLevel = (level: number) => {
    if (!menu) return;
    const position = menu.position;
    setMenu(null);
    void setTrailingStop(position, level);
  };

  return (
    <>
      <table className="grid trade">
        <GridHead headings={HEADINGS} />
        <tbody>
          {Array.from({ length: count }, (_, i) => (
            <TradeRow key={i} index={i} readOnly={readOnly} busy={busy} onClose={closeRow} onMenu={openMenu} />
          ))}
          {unreadable.map((p, i) => (
            <UnreadableRow key={`unreadable-${i}`} position={p} readOnly={readOnly} busy={busy} onClose={closeRow} onMenu={openMenu} />
          ))}
          <AccountSummary />
        </tbody>
      </table>
      {menu ? <TrailingStopMenu menu={menu} onChoose={chooseLevel} onDismiss={() => setMenu(null)} /> : null}
    </>
  );
}

interface RowActions {
  readOnly: boolean;
  busy: ReadonlySet<string>;
  onClose: (p: PositionWithGaps) => void;
  onMenu: (e: ReactMouseEvent, p: PositionWithGaps, isOpen: boolean) => void;
}

interface TradeRowProps extends RowActions {
  index: number;
}

/**
 * The position or order at one place of the list. It renders when the server's record there changes; a tick's
 * revaluation writes its price and profit in place (`watchTradeRow`).
 */
function TradeRow({ index, readOnly, busy, onClose, onMenu }: TradeRowProps) {
  const record = useStore((s) => {
    const p = s.positions[index];
    return p === undefined ? undefined : serverRecord(p);
  });
  // The digits change when the instrument list arrives.
  useStore((s) => (record === undefined ? undefined : ownValue(s.instruments, record.symbol)));
  const digits = record === undefined ? 0 : priceDigits(record.symbol);
  const cells = useRef<HTMLTableRowElement>(null);
  useLayoutEffect(
    () => (record !== undefined && cells.current ? watchTradeRow(cells.current, index, digits) : undefined),
    [record, index, digits],
  );
  const p = getState().positions[index];
  if (record === undefined || p === undefined) return null;
  const row = tradeRow(p, digits);
  return (
    <tr
      ref={cells}
      title={row.isOpen && !readOnly ? TRAILING_TOOLTIP : undefined}
      onContextMenu={(e) => onMenu(e, latestOf(p), row.isOpen)}
    >
      <TradeRowCells row={row} id={p.id} readOnly={readOnly} busy={busy} onClose={() => onClose(latestOf(p))} />
    </tr>
  );
}

interface UnreadableRowProps extends RowActions {
  position: PositionWithGaps;
}

/** A position whose figures could not be read and that has no good record yet: shown, those figures empty. */
function UnreadableRow({ position, readOnly, busy, onClose, onMenu }: UnreadableRowProps) {
  // The digits change when the instrument list arrives.
  useStore((s) => ownValue(s.instruments, position.symbol));
  const row = tradeRow(position, priceDigits(position.symbol));
  return (
    <tr title={row.isOpen && !readOnly ? TRAILING_TOOLTIP : undefined} onContextMenu={(e) => onMenu(e, position, row.isOpen)}>
      <TradeRowCells row={row} id={position.id} readOnly={readOnly} busy={busy} onClose={() => onClose(position)} />
    </tr>
  );
}

interface TradeRowCellsProps {
  row: TradeRowView;
  id: string;
  readOnly: boolean;
  busy: ReadonlySet<string>;
  onClose: () => void;
}

/** The twelve cells of a row. */
function TradeRowCells({ row, id, readOnly, busy, onClose }: TradeRowCellsProps) {
  return (
    <>
      <td>
        <span className={`sq ${row.squareClass}`} />
        {row.symbol}
      </td>
      <td className="r">{row.ticket}</td>
      <td>{row.openTime}</td>
      <td className={row.typeClass}>{row.type}</td>
      <td className="r">{row.volume}</td>
      <td className="r">{row.price}</td>
      <td className="r">{row.sl}</td>
      <td className="r">{row.tp}</td>
      <td className="r">{row.current}</td>
      <td className="r">{row.swap}</td>
      <td className={profitCellClass(row.profitClass)}>{row.profit}</td>
      <td className="r">
        {readOnly ? null : (
          <button type="button" className="xbtn" title="Close" disabled={busy.has(id)} onClick={onClose}>
            ×
          </button>
        )}
      </td>
    </>
  );
}

/** The account's figures and the total profit of the open positions; ticks rewrite them without a render. */
function AccountSummary() {
  const hasAccount = useStore((s) => s.account !== null);
  const isIncomplete = useStore((s) => totalsIncomplete(s.unreadablePositions));
  const row = useRef<HTMLTableRowElement>(null);
  useLayoutEffect(() => (hasAccount && row.current ? watchSummaryRow(row.current) : undefined), [hasAccount]);
  const cells = hasAccount ? summaryCells(getState()) : null;
  if (!cells) return null;
  return (
    <tr ref={row} className="summary">
      <td colSpan={10}>{cells.text}</td>
      <td className={cells.totalClass}>
        <b>{cells.total}</b>
      </td>
      {isIncomplete ? (
        <td className="incomplete" title={INCOMPLETE_TITLE}>
          {INCOMPLETE_MARK}
        </td>
      ) : (
        <td />
      )}
    </tr>
  );
}

interface TrailingStopMenuProps {
  menu: TrailingMenu;
  onChoose: (level: number) => void;
  onDismiss: () => void;
}

/**
 * The trailing-stop levels at the mouse point over a clear layer. The Toolbox sits at the bottom of the window,
 * so a menu opened on a low row is moved up (and left) just enough to keep every level on screen.
 */
function TrailingStopMenu({ menu, onChoose, onDismiss }: TrailingStopMenuProps) {
  const place = useMenuPlacement(menu.x, menu.y);
  return (
    <div
      className="modal-bg clear"
      onClick={onDismiss}
      onContextMenu={(e) => {
        e.preventDefault();
        onDismiss();
      }}
    >
      <div ref={place.box} className="ctx" style={{ left: place.left, top: place.top }} onClick={(e) => e.stopPropagation()}>
        <div className="ctx-h">Trailing Stop</div>
        {trailingMenuEntries(TRAILING_LEVELS, menu.position).map((entry) => (
          <div key={entry.level} className={entry.isOn ? 'on' : undefined} onClick={() => onChoose(entry.level)}>
            {entry.text}
          </div>
        ))}
      </div>
    </div>
  );
}
