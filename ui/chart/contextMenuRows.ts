// The rows of a chart's context menu, as data: which rows show for a login, a quote and a click price, what each
// does, and the size the menu is taken to have until it is measured.

import type { ChartConfig, ChartType } from './constants';
import { KEY_ZOOM_IN, KEY_ZOOM_OUT } from './interaction';
import { pendingOrdersAt, type PendingOrder } from './tradeLevels';

export type ToggleOption = 'grid' | 'volumes' | 'autoscroll' | 'shift' | 'levels';

export type MenuAction =
  | { kind: 'market'; side: 'BUY' | 'SELL' }
  | { kind: 'pending'; order: PendingOrder; price: number }
  | { kind: 'indicators' }
  | { kind: 'deleteObject'; id: string }
  | { kind: 'deleteAll' }
  | { kind: 'type'; type: ChartType }
  | { kind: 'toggle'; option: ToggleOption }
  | { kind: 'properties' }
  | { kind: 'zoom'; factor: number };

export type MenuRow =
  | { row: 'item'; label: string; hint?: string; action: MenuAction }
  | { row: 'sep' }
  /** The timeframe chips. */
  | { row: 'tfs' };

/** [type, label] in menu order. */
export const CHART_TYPE_ROWS: readonly (readonly [ChartType, string])[] = [
  ['bars', 'Bar Chart'],
  ['candles', 'Candlesticks'],
  ['line', 'Line Chart'],
];

/** [option, label, hint] in menu order. */
export const OPTION_ROWS: readonly (readonly [ToggleOption, string, string?])[] = [
  ['grid', 'Grid', 'Ctrl+G'],
  ['volumes', 'Tick Volumes', 'Ctrl+L'],
  ['autoscroll', 'Auto Scroll'],
  ['shift', 'Chart Shift'],
  ['levels', 'Trade Levels'],
];

const TICK = '✓ ';
const PENDING_LABELS: Readonly<Record<string, string>> = {
  'BUY LIMIT': 'Buy Limit',
  'SELL STOP': 'Sell Stop',
  'SELL LIMIT': 'Sell Limit',
  'BUY STOP': 'Buy Stop',
};

export interface MenuInput {
  mayTrade: boolean;
  /** The symbol's quote; 0 when there is none yet. */
  bid: number;
  ask: number;
  lots: number;
  digits: number;
  /** The clicked price, rounded to the symbol's digits. */
  price: number;
  /** The object under the click. */
  obj: string | null;
  hasObjects: boolean;
  cfg: Pick<ChartConfig, 'type' | ToggleOption>;
}

/** The menu's rows, top to bottom. Trading rows follow the quote passed in, so they track the live prices. */
export function contextMenuRows(m: MenuInput): MenuRow[] {
  const rows: MenuRow[] = [];
  const lots = m.lots.toFixed(2);
  if (m.mayTrade && m.ask > 0) {
    rows.push({ row: 'item', label: `Buy ${lots} at market`, action: { kind: 'market', side: 'BUY' } });
    rows.push({ row: 'item', label: `Sell ${lots} at market`, action: { kind: 'market', side: 'SELL' } });
    for (const order of pendingOrdersAt(m.price, m.bid, m.ask)) {
      const label = `${PENDING_LABELS[`${order.side} ${order.type}`]} ${lots} at ${m.price.toFixed(m.digits)}`;
      rows.push({ row: 'item', label, action: { kind: 'pending', order, price: m.price } });
    }
    rows.push({ row: 'sep' });
  }
  rows.push({ row: 'item', label: 'Indicators List', hint: 'Ctrl+I', action: { kind: 'indicators' } });
  if (m.obj !== null) rows.push({ row: 'item', label: 'Delete object', hint: 'Del', action: { kind: 'deleteObject', id: m.obj } });
  if (m.hasObjects) rows.push({ row: 'item', label: 'Delete all objects', action: { kind: 'deleteAll' } });
  rows.push({ row: 'sep' });
  for (const [type, label] of CHART_TYPE_ROWS)
    rows.push({ row: 'item', label: (m.cfg.type === type ? TICK : '') + label, action: { kind: 'type', type } });
  rows.push({ row: 'sep' });
  for (const [option, label, hint] of OPTION_ROWS)
    rows.push({ row: 'item', label: (m.cfg[option] ? TICK : '') + label, hint, action: { kind: 'toggle', option } });
  rows.push({ row: 'sep' });
  rows.push({ row: 'item', label: 'Properties…', hint: 'F8', action: { kind: 'properties' } });
  rows.push({ row: 'sep' });
  rows.push({ row: 'item', label: 'Zoom In', hint: '+', action: { kind: 'zoom', factor: KEY_ZOOM_IN } });
  // The hint is the minus sign U+2212, not a hyphen.
  rows.push({ row: 'item', label: 'Zoom Out', hint: '\u2212', action: { kind: 'zoom', factor: KEY_ZOOM_OUT } });
  rows.push({ row: 'tfs' });
  return rows;
}

/** Size assumed for the menu until it has been measured on screen. */
export const MENU_ASSUMED_SIZE = { w: 230, h: 430 };

export interface MenuDeps {
  close: () => void;
  order: (side: 'BUY' | 'SELL') => void;
  pending: (order: PendingOrder, price: number) => void;
  indicators: () => void;
  deleteObject: (id: string) => void;
  deleteAll: () => void;
  /** Replaces the shared configuration with the patch applied. */
  patchCfg: (patch: Partial<ChartConfig>) => void;
  cfg: Pick<ChartConfig, ToggleOption>;
  properties?: () => void;
  zoom: (factor: number) => void;
}

/** Carries out a chosen row; the menu closes first, whatever the row does. */
export function runMenuAction(action: MenuAction, d: MenuDeps): void {
  d.close();
  switch (action.kind) {
    case 'market':
      return d.order(action.side);
    case 'pending':
      return d.pending(action.order, action.price);
    case 'indicators':
      return d.indicators();
    case 'deleteObject':
      return d.deleteObject(action.id);
    case 'deleteAll':
      return d.deleteAll();
    case 'type':
      return d.patchCfg({ type: action.type });
    case 'toggle':
      return d.patchCfg({ [action.option]: !d.cfg[action.option] });
    case 'properties':
      return d.properties?.();
    case 'zoom':
      return d.zoom(action.factor);
  }
}
