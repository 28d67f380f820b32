import { timeText } from './trading';
import { hashUnit } from './random';

// Market information and messages: plausible fixed texts placed around the current date, so the calendar always
// has a today and a this-week, and the news are always fresh.

const DAY_MS = 86400000;

interface CalendarTemplate {
  country: string;
  impact: 'High' | 'Medium' | 'Low';
  title: string;
  /** Hour and minute, UTC. */
  at: [number, number];
  unit: string;
  base: number;
  spread: number;
  decimals: number;
}

const CALENDAR_TEMPLATES: readonly CalendarTemplate[] = [
  { country: 'USD', impact: 'High', title: 'Non-Farm Employment Change', at: [13, 30], unit: 'K', base: 185, spread: 60, decimals: 0 },
  { country: 'USD', impact: 'High', title: 'CPI m/m', at: [13, 30], unit: '%', base: 0.3, spread: 0.2, decimals: 1 },
  { country: 'USD', impact: 'Medium', title: 'Unemployment Claims', at: [13, 30], unit: 'K', base: 221, spread: 15, decimals: 0 },
  { country: 'USD', impact: 'Medium', title: 'ISM Manufacturing PMI', at: [15, 0], unit: '', base: 49.5, spread: 2, decimals: 1 },
  { country: 'USD', impact: 'Low', title: 'Crude Oil Inventories', at: [15, 30], unit: 'M', base: -1.2, spread: 3, decimals: 1 },
  { country: 'EUR', impact: 'High', title: 'Main Refinancing Rate', at: [13, 15], unit: '%', base: 3.15, spread: 0, decimals: 2 },
  { country: 'EUR', impact: 'Medium', title: 'German Ifo Business Climate', at: [9, 0], unit: '', base: 86.5, spread: 1.5, decimals: 1 },
  { country: 'EUR', impact: 'Low', title: 'Current Account', at: [9, 0], unit: 'B', base: 32.1, spread: 8, decimals: 1 },
  { country: 'GBP', impact: 'High', title: 'GDP m/m', at: [7, 0], unit: '%', base: 0.1, spread: 0.2, decimals: 1 },
  { country: 'GBP', impact: 'Medium', title: 'Retail Sales m/m', at: [7, 0], unit: '%', base: 0.2, spread: 0.5, decimals: 1 },
  { country: 'JPY', impact: 'Medium', title: 'Tankan Manufacturing Index', at: [23, 50], unit: '', base: 13, spread: 2, decimals: 0 },
  { country: 'JPY', impact: 'Low', title: 'Household Spending y/y', at: [23, 30], unit: '%', base: -1.1, spread: 1.5, decimals: 1 },
  { country: 'AUD', impact: 'High', title: 'Employment Change', at: [0, 30], unit: 'K', base: 25, spread: 20, decimals: 1 },
  { country: 'CAD', impact: 'Medium', title: 'Manufacturing Sales m/m', at: [13, 30], unit: '%', base: 0.4, spread: 0.8, decimals: 1 },
  { country: 'CHF', impact: 'Low', title: 'PPI m/m', at: [7, 30], unit: '%', base: 0, spread: 0.3, decimals: 1 },
  { country: 'NZD', impact: 'Low', title: 'Business NZ Manufacturing Index', at: [21, 30], unit: '', base: 46.2, spread: 2, decimals: 1 },
];

function figure(t: CalendarTemplate, salt: number): string {
  const value = t.base + (hashUnit(salt, 17) * 2 - 1) * t.spread;
  const text = value.toFixed(t.decimals);
  // A figure that rounds to nothing is published as 0.0, never as -0.0.
  return (Number(text) === 0 ? text.replace('-', '') : text) + t.unit;
}

const IMPACT_ROTATION: readonly CalendarTemplate['impact'][] = ['High', 'Medium', 'Low'];

/**
 * Events of the current week (Monday to Sunday, UTC): three a day, one of each priority, so every day can be
 * filtered by any of them; past events carry their actual figure.
 */
export function calendarEvents(now: number, seed: number): Record<string, unknown>[] {
  const today = Math.floor(now / DAY_MS) * DAY_MS;
  const weekday = (new Date(today).getUTCDay() + 6) % 7; // Monday = 0
  const monday = today - weekday * DAY_MS;
  const events: Record<string, unknown>[] = [];
  for (let day = 0; day < 7; day++) {
    const dayStart = monday + day * DAY_MS;
    const dayIndex = Math.floor(dayStart / DAY_MS);
    for (let n = 0; n < 3; n++) {
      const impact = IMPACT_ROTATION[(day + n) % IMPACT_ROTATION.length];
      const choices = CALENDAR_TEMPLATES.filter((c) => c.impact === impact);
      const t = choices[Math.floor(hashUnit(seed, dayIndex, n) * choices.length)];
      // Staggered a quarter of an hour apart, but never past midnight into the next day's list.
      const minute = Math.min(t.at[0] * 60 + t.at[1] + n * 15, 24 * 60 - 1);
      const time = dayStart + minute * 60000;
      const salt = dayIndex * 10 + n;
      events.push({
        id: `ev-${dayIndex}-${n}`,
        time: timeText(time),
        country: t.country,
        impact: t.impact,
        title: t.title,
        actual: time <= now ? figure(t, salt + 1) : '',
        forecast: figure(t, salt + 2),
        previous: figure(t, salt + 3),
      });
    }
  }
  return events.sort((a, b) => String(a.time).localeCompare(String(b.time)));
}

const NEWS: readonly { category: string; title: string; body: string }[] = [
  { category: 'Forex', title: 'Dollar steadies ahead of US inflation data', body: 'The US dollar held near the week\'s highs against major peers as traders waited for consumer price figures.\nA hotter print would support the case for rates staying higher for longer.' },
  { category: 'Commodities', title: 'Gold edges higher as yields ease', body: 'Spot gold rose for a second session as Treasury yields slipped.\nAnalysts see support near recent lows while central-bank buying continues.' },
  { category: 'Indices', title: 'Wall Street futures point to a firmer open', body: 'Futures on the Dow, the S&P 500 and the Nasdaq 100 gained in early trading, led by technology names.' },
  { category: 'Central banks', title: 'ECB speakers signal patience on further cuts', body: 'Several members of the ECB Governing Council said incoming data would decide the pace of easing.\nThe euro was little changed on the remarks.' },
  { category: 'Energy', title: 'Oil slips on rising inventories', body: 'Crude prices fell after weekly data showed a larger than expected build in US stockpiles.' },
  { category: 'Crypto', title: 'Bitcoin holds above key support', body: 'Bitcoin traded in a narrow range as inflows into exchange-traded products slowed.\nVolatility remains low by historical standards.' },
  { category: 'Forex', title: 'Yen weakens as BoJ keeps policy unchanged', body: 'The yen lost ground after the Bank of Japan left its policy settings as they were and gave little guidance on the timing of the next hike.' },
  { category: 'Forex', title: 'Sterling firm after strong retail sales', body: 'The pound rose against the dollar and the euro after UK retail sales beat forecasts.' },
  { category: '', title: 'Quorvex: trading hours around the holidays', body: 'Trading hours for indices and commodities change around the coming holidays. See the client portal for the full schedule.' },
  { category: 'Commodities', title: 'Silver tracks gold higher', body: 'Silver gained alongside gold, helped by a softer dollar and firm industrial demand.' },
  // Feeds pass on the markup of their sources now and then: the terminal must show it as written.
  { category: 'Indices', title: 'Chip makers lift S&amp;P 500 futures', body: 'Futures on the S&amp;P 500 rose after <b>strong</b> results from chip makers.\nTraders now look to the minutes of the last Fed meeting.' },
];

export function newsItems(now: number): Record<string, unknown>[] {
  return NEWS.map((item, i) => ({ id: `news-${i + 1}`, ...item, time: timeText(now - (i * 97 + 12) * 60000) }));
}

const ANALYSIS: readonly { symbol?: string; signal?: string; title: string; admin_name: string; body: string }[] = [
  { symbol: 'EURUSD', signal: 'Buy', title: 'EURUSD: rebound from 1.0800 support', admin_name: 'Mara Quinn', body: 'The pair held the 1.0800 area twice this week.\nAbove 1.0870 the next target is 1.0950; a close below 1.0780 would cancel the view.' },
  { symbol: 'GBPUSD', signal: 'Neutral', title: 'GBPUSD: range trading ahead of data', admin_name: 'Owen Hart', body: 'Cable remains between 1.2600 and 1.2800. Wait for a break of either side before positioning.' },
  { symbol: 'USDJPY', signal: 'Sell', title: 'USDJPY: intervention risk caps the upside', admin_name: 'Mara Quinn', body: 'Momentum is fading near 152.00. A move back below 150.50 opens 149.00.' },
  { symbol: 'XAUUSD', signal: 'Strong Buy', title: 'Gold: trend intact above 2300', admin_name: 'Ilse Berger', body: 'The uptrend from the spring lows is intact. Dips towards 2320 are buying opportunities with a target at 2400.' },
  { symbol: 'XAGUSD', signal: 'Buy', title: 'Silver: breakout above 28.00', admin_name: 'Ilse Berger', body: 'Silver cleared resistance at 28.00 on rising volume. Next resistance is 29.20.' },
  { symbol: 'BTCUSD', signal: 'Bearish', title: 'Bitcoin: lower highs on the daily chart', admin_name: 'Owen Hart', body: 'A sequence of lower highs points to a test of 64,000. Above 70,000 the picture turns positive again.' },
  { symbol: 'USDCAD', signal: 'Sell', title: 'USDCAD: oil strength supports the loonie', admin_name: 'Mara Quinn', body: 'Firm crude prices and a steady Bank of Canada favour the Canadian dollar. Target 1.3500.' },
  { title: 'Weekly outlook: central banks in focus', admin_name: 'Research desk', body: 'Rate decisions in Europe and Japan headline a busy week. Expect higher volatility in the euro and the yen crosses.\nKey dates: ECB on Thursday, BoJ on Friday <b>(Tokyo time)</b> &amp; US retail sales.' },
];

export function analysisItems(now: number): Record<string, unknown>[] {
  return ANALYSIS.map((item, i) => ({ id: `an-${i + 1}`, ...item, time: timeText(now - (i * 181 + 45) * 60000) }));
}

export interface MailState {
  id: string;
  kind: 'mail' | 'notification';
  sent_by: string;
  subject: string;
  body: string;
  created_at: string;
  read_at: string;
}

/** The mailbox of a fresh account: a welcome mail, a few service mails and notifications. */
export function initialMailbox(accountNo: string, name: string, demo: boolean, now: number): MailState[] {
  const at = (hoursAgo: number) => timeText(now - hoursAgo * 3600000);
  const box: MailState[] = [
    {
      id: `${accountNo}-m1`, kind: 'mail', sent_by: 'Quorvex', subject: `Welcome to Quorvex, ${name}`,
      body: `Your ${demo ? 'demo' : 'live'} account ${accountNo} is ready.\nLog in to the terminal with your account number and master password. Share the read-only password only with people who should see the account without trading.`,
      created_at: at(24 * 20), read_at: at(24 * 19),
    },
    {
      id: `${accountNo}-m2`, kind: 'mail', sent_by: 'Client Support', subject: 'Trading hours around the holidays',
      body: 'Indices and commodities close early on the coming holidays. Currency pairs trade as usual.\nThe full schedule is in the client portal.',
      created_at: at(30), read_at: '',
    },
    {
      id: `${accountNo}-m3`, kind: 'mail', sent_by: '', subject: 'Your monthly statement is available',
      body: 'The statement for last month is available in the client portal under Reports.',
      created_at: at(72), read_at: '',
    },
    {
      id: `${accountNo}-n1`, kind: 'notification', sent_by: 'Risk desk', subject: 'Margin requirements for gold',
      body: 'Margin requirements for XAUUSD and XAGUSD may rise ahead of major data releases.\nCheck <b>Free margin</b> &amp; open positions before the release.',
      created_at: at(5), read_at: '',
    },
    {
      id: `${accountNo}-n2`, kind: 'notification', sent_by: '', subject: 'New symbols: LTCUSD and XRPUSD',
      body: 'Litecoin and Ripple are now available for trading with leverage up to 1:5.',
      created_at: at(50), read_at: at(48),
    },
  ];
  return box;
}

export function mailRecord(m: MailState): Record<string, unknown> {
  return { id: m.id, sent_by: m.sent_by, subject: m.subject, body: m.body, created_at: m.created_at, read_at: m.read_at };
}

export function notificationRecord(m: MailState): Record<string, unknown> {
  return { id: m.id, sent_by: m.sent_by, title: m.subject, body: m.body, created_at: m.created_at, read_at: m.read_at };
}
