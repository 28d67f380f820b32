import { describe, expect, it } from 'vitest';
import { candleColumnsOf, candleRecords, readCandles, takeReplyColumns, type CandleColumns } from './candles';
import type { Bar } from './types';

const M15 = 900_000;
const T0 = 1_765_000_800_000; // a whole M15 period start

describe('readCandles', () => {
  it('turns seconds into milliseconds, keeps milliseconds, sorts, keeps equal times and extra fields', () => {
    const seconds = readCandles([
      { time: T0 / 1000 + 900, o: 1, h: 2, l: 0.5, c: 1.5, v: 3, spread: 7 },
      { time: T0 / 1000, o: 1, h: 1, l: 1, c: 1, v: 1 },
    ]);
    expect(seconds.map((b) => b.time)).toEqual([T0, T0 + M15]);
    expect(seconds[1]).toMatchObject({ spread: 7, v: 3 });
    const millis = readCandles([
      { time: T0 + M15, o: 3, h: 3, l: 3, c: 3, v: 1 },
      { time: T0, o: 1, h: 1, l: 1, c: 1, v: 1 },
      { time: T0, o: 2, h: 2, l: 2, c: 2, v: 1 },
    ]);
    expect(millis.map((b) => b.time)).toEqual([T0, T0, T0 + M15]);
    expect(millis.map((b) => b.o)).toEqual([1, 2, 3]);
  });

  it('reads one reply in one unit, and a page of old history in milliseconds', () => {
    // seconds throughout, even for a bar whose time in seconds would pass for milliseconds elsewhere
    expect(readCandles([{ time: 1_700_000_000, o: 1, h: 1, l: 1, c: 1, v: 1 }]).map((b) => b.time)).toEqual([1_700_000_000_000]);
    // MN bars of 1970 to 1973 before a loaded bar of 1985: milliseconds, not times far in the future
    const before = 502_848_000_000;
    const old = [0, 2_592_000_000, 97_200_000_000].map((time) => ({ time, o: 1, h: 1, l: 1, c: 1, v: 1 }));
    expect(readCandles(old, before).map((b) => b.time)).toEqual([0, 2_592_000_000, 97_200_000_000]);
    // a server in seconds paging back: still seconds
    expect(readCandles([{ time: 1_600_000_000, o: 1, h: 1, l: 1, c: 1, v: 1 }], 1_700_000_000_000)[0].time).toBe(1_600_000_000_000);
  });

  it.each([
    ['a zero price', { o: 0 }],
    ['a negative low', { l: -1 }],
    ['a non-finite high', { h: Infinity }],
    ['a high of 1e20', { h: 1e20 }],
    ['an open of "0x2"', { o: '0x2' }],
    ['a missing close', { c: undefined }],
    ['a text that is no number', { o: 'abc' }],
    ['no time', { time: null }],
    ['a time that is no number', { time: 'later' }],
    ['a negative time', { time: -1 }],
  ])('leaves out a record with %s', (_name, patch) => {
    const good = { time: T0, o: 1, h: 2, l: 0.5, c: 1.5, v: 1 };
    expect(readCandles([good, { ...good, time: T0 + M15, ...patch }, null, 'x'])).toHaveLength(1);
  });

  it('reads numeric texts, widens extremes to hold open and close, and defaults a bad volume to 0', () => {
    const [b] = readCandles([{ time: String(T0), o: '1.2', h: '1.1', l: '1.3', c: '1.25', v: 'x' }]);
    expect(b).toMatchObject({ time: T0, o: 1.2, h: 1.25, l: 1.2, c: 1.25, v: 0 });
  });

  it('works in the reply itself: the same list and the same records, no copy', () => {
    const first = { time: T0, o: 1, h: 1, l: 1, c: 1, v: 1 };
    const second = { time: T0 + M15, o: 1, h: 1, l: 1, c: 1, v: 1 };
    const reply: unknown[] = [second, 'junk', first];
    const bars = readCandles(reply);
    expect(bars).toBe(reply);
    expect(bars).toEqual([first, second]);
    expect(bars[0]).toBe(first);
  });

  it('leaves a list in the server order as it is', () => {
    const reply = [0, 1, 2].map((k) => ({ time: T0 + k * M15, o: 1, h: 1, l: 1, c: 1, v: 1 }));
    const copy = [...reply];
    readCandles(reply);
    reply.forEach((bar, i) => expect(bar).toBe(copy[i]));
  });
});

describe('candleColumnsOf', () => {
  const record = (k: number, o: string, c: string) => `{"time":${T0 + k * M15},"o":${o},"h":2.675,"l":0.1,"c":${c},"v":${k}}`;

  // What the worker hands back is what the JSON reader makes of the reply, number for number.
  it.each([
    ['the wrapped list', `{"data":[${record(0, '1.005', '2.675')},${record(1, '1e-5', '0.30000000000000004')}]}`],
    ['the bare list', `[${record(1, '1.10234', '1.1024')}, ${record(0, '1.10251', '1.10199')}]`],
    ['members in another order, with spaces', `{"data": [{"v":3, "c":1.5, "l":1, "h":2, "o":1.005, "time":${T0}}]}`],
    ['an empty list', '{"data":[]}'],
  ])('reads %s as the JSON reader does', (_name, text) => {
    const parsed = JSON.parse(text) as unknown;
    const expected = Array.isArray(parsed) ? parsed : (parsed as { data: unknown }).data;
    const cols = candleColumnsOf(text);
    expect(cols).not.toBeNull();
    expect(candleRecords(cols!)).toEqual(expected);
  });

  // The page reads these itself, and its checks report or drop what is wrong.
  it.each([
    ['no JSON', '<html></html>'],
    ['no text', ''],
    ['no list', '{"data":{"time":1}}'],
    ['an error record', '{"error":"Unknown symbol"}'],
    ['a record with another member', `[{"time":${T0},"o":1,"h":1,"l":1,"c":1,"v":1,"spread":2}]`],
    ['a record without volume', `[{"time":${T0},"o":1,"h":1,"l":1,"c":1}]`],
    ['a price as text', `[{"time":${T0},"o":"1.1","h":1,"l":1,"c":1,"v":1}]`],
    ['a null volume', `[{"time":${T0},"o":1,"h":1,"l":1,"c":1,"v":null}]`],
    ['a null record', `[${record(0, '1', '1')},null]`],
    ['a list for a record', '[[1,2,3,4,5,6]]'],
  ])('leaves %s to the page', (_name, text) => {
    expect(candleColumnsOf(text)).toBeNull();
  });

  it('leans on nothing outside its own body, as the worker runs it from its source', () => {
    const read = new Function(`return (${candleColumnsOf.toString()});`)() as typeof candleColumnsOf;
    const text = `[${record(1, '1.5', '1.25')},${record(0, '1.005', '1')}]`;
    expect(candleRecords(read(text)!)).toEqual(JSON.parse(text));
    expect(read('{"data":{}}')).toBeNull();
  });
});

describe('the columns a reply was read from', () => {
  const row = (k: number, patch = '') => `{"time":${T0 + k * M15},"o":1.005,"h":2.675,"l":1,"c":1.25,"v":${k}${patch}}`;
  const fields = ['time', 'o', 'h', 'l', 'c', 'v'] as const;
  const asRows = (cols: CandleColumns) => Array.from(cols.time, (_, i) => fields.map((f) => cols[f][i]));
  const barRows = (bars: Bar[]) => bars.map((b) => fields.map((f) => b[f]));

  // Kept with the bars only while they hold the bars as read, number for number; otherwise the bars' own.
  it.each([
    ['as the server wrote them', `[${row(0)},${row(1)},${row(2)}]`, true],
    ['in seconds, scaled alike', `[${row(0)},${row(1)}]`.replace(/"time":(\d+)000/g, '"time":$1'), true],
    ['out of order, sorted', `[${row(1)},${row(0)}]`, false],
    ['with a high widened to the close', `[${row(0)},${row(1).replace('"h":2.675', '"h":1.1')}]`, false],
    ['with a record left out', `[${row(0)},${row(1).replace('"o":1.005', '"o":0')}]`, false],
    ['with a volume replaced', `[${row(0)},${row(1).replace(/"v":1/, '"v":-1')}]`, false],
  ])('%s', (_name, text, kept) => {
    const cols = candleColumnsOf(text)!;
    const bars = readCandles(candleRecords(cols));
    const taken = takeReplyColumns(bars);
    if (kept) {
      expect(taken).toBe(cols);
      expect(asRows(taken!)).toEqual(barRows(bars));
    } else {
      expect(taken).toBeUndefined();
    }
    // Handed over once.
    expect(takeReplyColumns(bars)).toBeUndefined();
  });

  it('comes with no list read from the JSON reader', () => {
    expect(takeReplyColumns(readCandles(JSON.parse(`[${row(0)},${row(1)}]`) as unknown[]))).toBeUndefined();
  });
});
