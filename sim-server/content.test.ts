import { describe, expect, it } from 'vitest';
import { analysisItems, calendarEvents, initialMailbox, newsItems } from './content';

const DAY = 86400000;

describe('market information', () => {
  // A Wednesday, a Sunday and a Monday: the week runs Monday to Sunday around each.
  it.each([Date.UTC(2024, 5, 5, 12), Date.UTC(2024, 5, 9, 23, 59), Date.UTC(2024, 5, 3, 0, 0)])(
    'the calendar of the week around %i holds every priority on every day, past events with actual figures',
    (now) => {
      const events = calendarEvents(now, 7);
      const times = events.map((e) => Date.parse(String(e.time)));
      expect(times).toEqual([...times].sort((a, b) => a - b));
      const days = new Map<number, Set<unknown>>();
      for (const e of events) {
        const day = Math.floor(Date.parse(String(e.time)) / DAY);
        days.set(day, (days.get(day) ?? new Set()).add(e.impact));
      }
      expect(days.size).toBe(7);
      expect([...days.keys()]).toContain(Math.floor(now / DAY));
      for (const impacts of days.values()) expect(impacts).toEqual(new Set(['High', 'Medium', 'Low']));
      for (const e of events) expect(e.actual !== '').toBe(Date.parse(String(e.time)) <= now);
    },
  );

  it('never publishes a figure of minus zero', () => {
    const figures: string[] = [];
    for (let week = 0; week < 52; week++) {
      for (const e of calendarEvents(Date.UTC(2024, 0, 3) + week * 7 * DAY, 7)) figures.push(`${e.actual} ${e.forecast} ${e.previous}`);
    }
    expect(figures.filter((f) => /-0(\.0+)?(?!\.?\d*[1-9])/.test(f))).toEqual([]);
  });

  it('serves news and analysis with multi-line bodies and some markup characters to be shown as written', () => {
    const now = Date.UTC(2024, 5, 3, 12);
    for (const list of [newsItems(now), analysisItems(now)]) {
      expect(list.some((i) => String(i.body).includes('\n'))).toBe(true);
      expect(list.some((i) => /<b>/.test(String(i.body)) && /&amp;/.test(String(i.body)))).toBe(true);
      expect(new Set(list.map((i) => i.id)).size).toBe(list.length);
      for (const i of list) expect(Date.parse(String(i.time))).toBeLessThan(now);
    }
  });

  it('fills a fresh mailbox with read and unread mail and notifications', () => {
    const box = initialMailbox('20001', 'Lee Live', false, Date.UTC(2024, 5, 3, 12));
    for (const kind of ['mail', 'notification'] as const) {
      const ofKind = box.filter((m) => m.kind === kind);
      expect(ofKind.some((m) => m.read_at === '')).toBe(true);
      expect(ofKind.some((m) => m.read_at !== '')).toBe(true);
    }
    expect(box.some((m) => m.body.includes('<b>') && m.body.includes('\n'))).toBe(true);
  });
});
