import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { setState } from '../session/store';
import type { Bot } from '../session/types';
import { ExpertBotsTab, type ExpertBotsTabProps } from './ExpertBotsTab';

const bot = (id: string, active: boolean): Bot => ({
  id,
  script: 'Cross',
  symbol: 'EURUSD',
  tf: 'H1',
  lots: 0.1,
  account_no: '10001',
  active,
  trades: 2,
  in_position: active,
  last_error: '',
  last_log: 'started',
});

const props = (p: Partial<ExpertBotsTabProps> = {}): ExpertBotsTabProps => ({
  shown: true,
  bots: [bot('a', true), bot('b', false)],
  isStrategy: true,
  scriptId: 's1',
  name: 'Cross',
  source: '',
  stored: [],
  symbol: 'EURUSD',
  tf: 'H1',
  inputs: {},
  busy: false,
  save: async () => undefined,
  reloadLists: () => undefined,
  onStarted: () => undefined,
  onError: () => undefined,
  ...p,
});

const disabledButtons = (html: string) => [...html.matchAll(/<button[^>]*disabled=""[^>]*>([^<]+)</g)].map((m) => m[1]);

describe('ExpertBotsTab', () => {
  it('offers every control to a login that may trade', () => {
    setState({ session: { accountNo: '10001', name: 'Dana', readOnly: false, demo: true } });
    const html = renderToStaticMarkup(<ExpertBotsTab {...props()} />);
    expect(html).toContain('Run <b>Cross</b> as a bot on <b>EURUSD H1</b> with account 10001, lots');
    expect(html).toContain('<td class="up">running · in trade</td>');
    expect(disabledButtons(html)).toEqual([]);
  });

  it('leaves a read-only login only the logs', () => {
    setState({ session: { accountNo: '10001', name: 'Dana', readOnly: true, demo: true } });
    const html = renderToStaticMarkup(<ExpertBotsTab {...props()} />);
    expect(disabledButtons(html)).toEqual(['Start bot', 'Stop', 'Delete', 'Start', 'Delete']);
  });

  it('draws nothing while another tab is shown, and the empty table without bots', () => {
    expect(renderToStaticMarkup(<ExpertBotsTab {...props({ shown: false })} />)).toBe('');
    const html = renderToStaticMarkup(<ExpertBotsTab {...props({ bots: [], isStrategy: false })} />);
    expect(html).toContain('<td colSpan="9" class="muted">No bots yet. Open a strategy script and press Start bot.</td>');
    expect(html).not.toContain('Start bot</button>');
  });
});
