// Open and pending by the server's status text, decided one way for the whole terminal: revaluation and the
// position chimes here, the Trade and Exposure tabs and the trade scripts (through ui/trading/records). Only
// the prefix is what the server's status family shares ("OPEN_PARTIAL", "PENDING_BUY_LIMIT"), so an exact
// comparison would leave such a position out of equity while the Trade tab still counts its profit.

/** The status text of a record, or an empty text when it has none. */
function statusOf(record: { status?: unknown }): string {
  return typeof record.status === 'string' ? record.status : '';
}

/** An open position: its status begins with "OPEN". */
export function isOpenPosition(record: { status?: unknown }): boolean {
  return statusOf(record).startsWith('OPEN');
}

/** A pending order: its status begins with "PENDING" (a limit or stop order that has not filled). */
export function isPendingOrder(record: { status?: unknown }): boolean {
  return statusOf(record).startsWith('PENDING');
}
