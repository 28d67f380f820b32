import { useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type RefObject } from 'react';
import { GridHead, type Heading } from '../session/GridHead';
import { priceDigits } from '../session/orders';
import { ownValue } from '../session/ownValue';
import { serverRecordAt } from '../session/revaluation';
import type { PositionWithGaps } from '../session/types';
import { useMenuPlacement } from '../session/useMenuPlacement';
import { useStore } from '../session/useStore';
import { TRAILING_LEVELS } from './format';
import { watchSummary, watchTradeFigures } from './liveRows';
import { INCOMPLETE_MARK, INCOMPLETE_TITLE, totalsIncomplete } from './records';
import { closeOrCancel, latestOf, setTrailingStop } from './tradeActions';
import { tradeRow, trailingMenuEntries, TRAILING_TOOLTIP, type TradeRowView } from './tradeRows';
import { useRowWindow } from './useRowWindow';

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

/**
 * The Toolbox's Trade tab: open positions and pending orders, close/cancel, the trailing-stop menu, the summary.
 * It scrolls in a box of its own and draws only the rows in view and a margin (`useRowWindow`); the others are a
 * gap of their height above and below, so thousands of positions cost the page what a screenful does.
 */
export function TradeTab() {
  // Ticks revalue the positions: the table renders again only when a row comes or goes or the rows in view
  // change, a row when the server's record at its place changes; ticks write the prices, profits and the
  // summary into their own elements.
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
  const rows = useRowWindow(count);
  // Rows drawn for a longer list are left out until the window follows the new count.
  const first = Math.min(rows.range.first, count);
  const end = Math.min(rows.range.end, count);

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
      <div ref={rows.box} className="trade-view">
        <table className="grid trade">
          <GridHead headings={HEADINGS} />
          <tbody ref={rows.body}>
            <RowGap rows={first} rowHeight={rows.rowHeight} />
            {Array.from({ length: end - first }, (_, i) => (
              <TradeRow key={first + i} index={first + i} readOnly={readOnly} busy={busy} onClose={closeRow} onMenu={openMenu} />
            ))}
            <RowGap rows={count - end} rowHeight={rows.rowHeight} />
            {unreadable.map((p, i) => (
              <UnreadableRow key={`unreadable-${i}`} position={p} readOnly={readOnly} busy={busy} onClose={closeRow} onMenu={openMenu} />
            ))}
            <AccountSummary />
          </tbody>
        </table>
      </div>
      {menu ? <TrailingStopMenu menu={menu} onChoose={chooseLevel} onDismiss={() => setMenu(null)} /> : null}
    </>
  );
}

/** The place of rows that are not drawn: one empty row of their height, none when there are none. */
function RowGap({ rows, rowHeight }: { rows: number; rowHeight: number }) {
  if (rows <= 0) return null;
  return (
    <tr className="gap" aria-hidden="true">
      <td colSpan={HEADINGS.length} style={{ height: rows * rowHeight }} />
    </tr>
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
 * The position or order at one place of the list. It renders when the server's record there changes; its current
 * price and profit are elements it renders empty, which the watch of its place fills (`watchTradeFigures`).
 */
function TradeRow({ index, readOnly, busy, onClose, onMenu }: TradeRowProps) {
  const record = useStore((s) => serverRecordAt(s.positions, index));
  // The digits change when the instrument list arrives.
  useStore((s) => (record === undefined ? undefined : ownValue(s.instruments, record.symbol)));
  const digits = record === undefined ? 0 : priceDigits(record.symbol);
  const current = useRef<HTMLElement>(null);
  const profitCell = useRef<HTMLTableCellElement>(null);
  const profit = useRef<HTMLElement>(null);
  useLayoutEffect(
    () =>
      record === undefined
        ? undefined
        : watchTradeFigures({ current: current.current, profitCell: profitCell.current, profit: profit.current }, index, digits),
    [record, index, digits],
  );
  if (record === undefined) return null;
  // The server's record gives every cell but the two figures, which the watch writes.
  const row = tradeRow(record, digits);
  return (
    <tr
      data-row={index}
      title={row.isOpen && !readOnly ? TRAILING_TOOLTIP : undefined}
      onContextMenu={(e) => onMenu(e, latestOf(record), row.isOpen)}
    >
      <TradeRowCells
        row={row}
        id={record.id}
        readOnly={readOnly}
        busy={busy}
        onClose={() => onClose(latestOf(record))}
        figures={{ current, profitCell, profit }}
      />
    </tr>
  );
}

interface UnreadableRowProps extends RowActions {
  position: PositionWithGaps;
}

/**
 * A position whose figures could not be read and that has no good record yet: shown with those figures empty. No
 * tick revalues it, so its current price and profit are rendered with the rest.
 */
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
  /**
   * The current price's and the profit's elements and the profit's cell, which a watch fills; without them both
   * figures are rendered here.
   */
  figures?: {
    current: RefObject<HTMLElement | null>;
    profitCell: RefObject<HTMLTableCellElement | null>;
    profit: RefObject<HTMLElement | null>;
  };
}

/** The twelve cells of a row. */
function TradeRowCells({ row, id, readOnly, busy, onClose, figures }: TradeRowCellsProps) {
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
      {figures ? (
        <td className="r">
          <span ref={figures.current} className="fig" />
        </td>
      ) : (
        <td className="r">{row.current}</td>
      )}
      <td className="r">{row.swap}</td>
      {figures ? (
        <td ref={figures.profitCell}>
          <span ref={figures.profit} className="fig" />
        </td>
      ) : (
        <td className={`r ${row.profitClass}`}>{row.profit}</td>
      )}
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

/** The account's figures and the total profit of the open positions, each an element its watch fills. */
function AccountSummary() {
  const hasAccount = useStore((s) => s.account !== null);
  const isIncomplete = useStore((s) => totalsIncomplete(s.unreadablePositions));
  const text = useRef<HTMLElement>(null);
  const totalCell = useRef<HTMLTableCellElement>(null);
  const total = useRef<HTMLElement>(null);
  useLayoutEffect(
    () => (hasAccount ? watchSummary({ text: text.current, totalCell: totalCell.current, total: total.current }) : undefined),
    [hasAccount],
  );
  if (!hasAccount) return null;
  return (
    <tr className="summary">
      <td colSpan={10}>
        <span ref={text} className="fig" />
      </td>
      <td ref={totalCell}>
        <b ref={total} className="fig" />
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
