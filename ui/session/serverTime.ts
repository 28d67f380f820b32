// Times as the trading server writes them, read by one strict parser so every table agrees on what a text means.
// The server writes ISO 8601 date-times, sometimes with a blank instead of "T" and a zone in whole hours
// ("2024-03-07 09:05:00+03"); a text without a zone is local time. Anything else is not guessed at: the reader
// gets null and shows the text as it came.

// date, "T" or one blank, hours:minutes, optional :seconds and fraction, optional zone (Z, +HH, +HH:MM, +HHMM)
const SERVER_TIME = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?(Z|[+-]\d{2}(?::?\d{2})?)?$/;

function daysInMonth(year: number, month: number): number {
  // Day 0 of the next month is the last day of this one; UTC so no zone rule can shift it.
  const d = new Date(0);
  d.setUTCFullYear(year, month, 0);
  return d.getUTCDate();
}

/** Minutes east of UTC written by a zone suffix, or null when the suffix is out of range. */
function zoneMinutes(zone: string): number | null {
  if (zone === 'Z') return 0;
  const sign = zone.startsWith('-') ? -1 : 1;
  const digits = zone.slice(1).replace(':', '');
  const hours = Number(digits.slice(0, 2));
  const minutes = digits.length > 2 ? Number(digits.slice(2)) : 0;
  if (hours > 23 || minutes > 59) return null;
  return sign * (hours * 60 + minutes);
}

/**
 * The instant of a server time text in epoch milliseconds, or null when the text is missing or not one of the
 * forms the server writes (including impossible dates such as 30 February or 25:00).
 */
export function parseServerTime(text: string | null | undefined): number | null {
  if (typeof text !== 'string') return null;
  const m = SERVER_TIME.exec(text);
  if (!m) return null;
  const [year, month, day, hour, minute] = [m[1], m[2], m[3], m[4], m[5]].map(Number);
  const second = m[6] === undefined ? 0 : Number(m[6]);
  // Fractions beyond milliseconds are cut: a Date holds no finer time.
  const millis = m[7] === undefined ? 0 : Number(m[7].slice(0, 3).padEnd(3, '0'));
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  if (hour > 23 || minute > 59 || second > 59) return null;
  const zone = m[8];
  if (zone === undefined) {
    // setFullYear, not the constructor: the constructor reads years 0-99 as 1900-1999.
    const local = new Date(2000, 0, 1);
    local.setFullYear(year, month - 1, day);
    local.setHours(hour, minute, second, millis);
    return local.getTime();
  }
  const offset = zoneMinutes(zone);
  if (offset === null) return null;
  const utc = new Date(0);
  utc.setUTCFullYear(year, month - 1, day);
  utc.setUTCHours(hour, minute, second, millis);
  return utc.getTime() - offset * 60000;
}

const two = (n: number): string => String(n).padStart(2, '0');

/** Local date and time of an instant: "2024.03.07 09:05:00". */
export function formatLocalDateTime(ms: number): string {
  const d = new Date(ms);
  const date = `${String(d.getFullYear()).padStart(4, '0')}.${two(d.getMonth() + 1)}.${two(d.getDate())}`;
  return `${date} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

/**
 * A server time text as local date and time ("2024.03.07 09:05:00"); empty for a missing or empty text, and the
 * text unchanged when it cannot be read, so the user still sees what the server sent.
 */
export function formatTimestamp(text: string | null | undefined): string {
  if (typeof text !== 'string' || text === '') return '';
  const ms = parseServerTime(text);
  return ms === null ? text : formatLocalDateTime(ms);
}
