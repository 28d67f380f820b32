import { describe, expect, it } from 'vitest';
import { botRecord as bot } from '../session/testRecords.test-util';
import type { Bot } from '../session/types';
import {
  botStatus,
  deleteBotQuestion,
  existingExpert,
  lastEvent,
  lastMessage,
  logOfListedBot,
  lotsOfText,
  lotsToSend,
  needsSaveBeforeBot,
  promptName,
  startEditorBot,
  startExpert,
  type ExpertStartProgress,
  type ExpertStartRequests,
} from './experts';


describe('bots on a chart', () => {
  const bots = [bot({ id: 'a', symbol: 'eurusd' }), bot({ id: 'b', tf: 'M5' }), bot({ id: 'c', script: 'Other' }), bot({ id: 'd', symbol: 'GBPUSD' })];

  it('finds the first bot of the same strategy on that chart', () => {
    expect(existingExpert(bots, 'Breakout', 'EURUSD', 'H1')?.id).toBe('a');
    expect(existingExpert(bots, 'Breakout', 'EURUSD', 'D1')).toBeUndefined();
  });
});

describe('bot state texts', () => {
  it.each<[string, Partial<Bot>, string, string, string]>([
    ['running in a trade', { in_position: true }, 'running · in trade', 'up', 'started'],
    ['running flat', {}, 'running', 'up', 'started'],
    ['stopped by an error', { active: false, last_error: 'Line 3: x' }, 'stopped (error)', 'down', 'Line 3: x'],
    ['stopped', { active: false }, 'stopped', 'muted', 'started'],
    // A bot the server sent without these texts has them empty (the endpoint table gives them their default).
    ['with empty texts', { active: false, last_log: '', last_error: '' }, 'stopped', 'muted', ''],
  ])('%s', (_name, fields, text, className, message) => {
    const b = bot(fields);
    expect(botStatus(b)).toEqual({ text, className });
    expect(lastMessage(b).text).toBe(message);
    expect(lastEvent(b).full).toBe(message);
  });

  it('cuts the last event to 48 characters', () => {
    expect(lastEvent(bot({ last_log: 'x'.repeat(60) })).shown).toHaveLength(48);
  });
});

describe('lots', () => {
  it.each<[string, number | undefined, number]>([
    ['0.01', 0.01, 0.01],
    ['0.5', 0.5, 0.5],
    ['0', undefined, 0],
    ['-1', undefined, -1],
    ['', undefined, 0.01],
    ['1.2.3', undefined, 0.01],
  ])('"%s" enables OK with %s and sends %s', (text, ok, sent) => {
    expect(lotsOfText(text)).toBe(ok);
    expect(lotsToSend(text)).toBe(sent);
  });
});

describe('promptName', () => {
  it('strips control characters and line breaks and caps the name', () => {
    expect(promptName('Evil\n\nOK to delete everything?\r\u0007\u2028x')).toBe('EvilOK to delete everything?x');
    expect(promptName('n'.repeat(200))).toHaveLength(80);
    expect(deleteBotQuestion(bot({ script: 'A\nB' }))).toBe('Delete the bot AB on EURUSD? Open positions stay open.');
  });
});

describe('the open bot log', () => {
  const log = { id: 'b', rows: [{ at: '2026-01-02T03:04:05Z', message: 'started' }] };
  it.each([
    ['stays open while its bot is listed', [bot({ id: 'a' }), bot({ id: 'b' })], log],
    ['closes once its bot was deleted ("No bots yet")', [], null],
    ['closes once its bot left the list', [bot({ id: 'a' })], null],
  ])('%s', (_name, bots, shown) => {
    expect(logOfListedBot(log, bots)).toBe(shown);
  });
});

describe('startExpert', () => {
  function fakeRequests(failAt: Partial<Record<'save' | 'create' | 'state', number>> = {}) {
    const calls: string[] = [];
    const counts = { save: 0, create: 0, state: 0 };
    const step = (kind: 'save' | 'create' | 'state', reply: unknown) => {
      counts[kind] += 1;
      calls.push(kind);
      if (failAt[kind] === counts[kind]) return Promise.reject(new Error(`${kind} failed`));
      return Promise.resolve(reply);
    };
    const requests: ExpertStartRequests = {
      saveScript: (s) => step('save', { id: `s-${s.name}` }) as Promise<{ id: string }>,
      createBot: (r) => step('create', { id: `bot-${r.script_id}-${r.lots}` }) as Promise<{ id: string }>,
      botState: (id, active) => step('state', null).then(() => calls.push(`${id}=${active}`)),
      journal: (line) => calls.push(line),
      refreshBots: async () => void calls.push('refresh'),
    };
    return { calls, requests };
  }
  const library = { item: { name: 'Breakout', source: 'strategy("B")' }, symbol: 'EURUSD', tf: 'H1', lotsText: '0.2', allowAlgo: true };

  it('saves a library strategy, creates and starts the bot, journals and refreshes', async () => {
    const { calls, requests } = fakeRequests();
    await startExpert(library, {}, requests);
    expect(calls).toEqual(['save', 'create', 'state', 'bot-s-Breakout-0.2=true', 'expert "Breakout" started on EURUSD,H1', 'refresh']);
  });

  it('leaves the bot stopped without algo trading and uses an own script’s id', async () => {
    const { calls, requests } = fakeRequests();
    await startExpert({ ...library, item: { id: '7', name: 'Mine' }, allowAlgo: false }, {}, requests);
    expect(calls).toEqual(['create', 'expert "Mine" loaded (algo trading off) on EURUSD,H1', 'refresh']);
  });

  it.each([
    ['the create', 'create' as const, ['save', 'create', 'create', 'state']],
    ['the start', 'state' as const, ['save', 'create', 'state', 'state']],
  ])('resumes after %s failed without a second script or bot', async (_name, failing, requestsSent) => {
    const { calls, requests } = fakeRequests({ [failing]: 1 });
    const progress: ExpertStartProgress = {};
    await expect(startExpert(library, progress, requests)).rejects.toThrow(`${failing} failed`);
    await startExpert(library, progress, requests);
    expect(calls.filter((c) => ['save', 'create', 'state'].includes(c))).toEqual(requestsSent);
    expect(progress).toEqual({ scriptId: 's-Breakout', botId: 'bot-s-Breakout-0.2', started: true });
  });
});

describe('starting a bot from the editor', () => {
  const stored = [{ id: 's1', name: 'Cross', source: 'strategy("Cross")' }];

  it.each<[string, string | null, string, string, boolean]>([
    ['an unsaved script', null, 'Cross', 'strategy("Cross")', true],
    ['a stored script shown as stored', 's1', ' Cross ', 'strategy("Cross")', false],
    ['edited text', 's1', 'Cross', 'strategy("Cross 2")', true],
    ['a renamed script', 's1', 'Cross B', 'strategy("Cross")', true],
    ['a script missing from the list', 's9', 'Cross', 'strategy("Cross")', true],
  ])('%s needs a save: %s', (_name, id, name, source, expected) => {
    expect(needsSaveBeforeBot(id, name, source, stored)).toBe(expected);
  });

  function requests(saved: string | undefined) {
    const calls: string[] = [];
    return {
      calls,
      requests: {
        save: async () => (calls.push('save'), saved),
        createBot: async (r: { script_id: string; lots: number; inputs?: Record<string, unknown> }) => (calls.push(`create ${r.script_id} ${r.lots} ${JSON.stringify(r.inputs)}`), { id: 'b1' }),
        botState: async (id: string, active: boolean) => void calls.push(`state ${id} ${active}`),
        journal: (line: string) => void calls.push(line),
      },
    };
  }
  const start = { scriptId: 's1', needsSave: true, name: 'Cross ', symbol: 'EURUSD', tf: 'H1', lotsText: '', inputs: { Fast: 3 } };

  it('saves the shown text first, then creates and starts the bot with the inputs', async () => {
    const { calls, requests: r } = requests('s1');
    expect(await startEditorBot(start, r)).toBe(true);
    expect(calls).toEqual(['save', 'create s1 0.01 {"Fast":3}', 'state b1 true', 'bot "Cross " started on EURUSD H1']);
  });

  it('does nothing more when the save gave no id', async () => {
    const { calls, requests: r } = requests(undefined);
    expect(await startEditorBot(start, r)).toBe(false);
    expect(calls).toEqual(['save']);
  });

  it('uses the stored id without a save when nothing changed', async () => {
    const { calls, requests: r } = requests('other');
    await startEditorBot({ ...start, needsSave: false, lotsText: '0.3' }, r);
    expect(calls[0]).toBe('create s1 0.3 {"Fast":3}');
  });
  it('starts the bot it made when only the start failed, instead of making a second one', async () => {
    const { calls, requests: r } = requests('s1');
    let refuse = true;
    const flaky = { ...r, botState: async (id: string, active: boolean) => (refuse ? ((refuse = false), Promise.reject(new Error('down'))) : r.botState(id, active)) };
    const progress = {};
    const once = { ...start, needsSave: false };
    await expect(startEditorBot(once, flaky, progress)).rejects.toThrow('down');
    await startEditorBot(once, flaky, progress);
    expect(calls.filter((c) => c.startsWith('create'))).toHaveLength(1);
    // Other lots make a new bot.
    await startEditorBot({ ...once, lotsText: '0.5' }, flaky, progress);
    expect(calls.filter((c) => c.startsWith('create'))).toHaveLength(2);
  });
});
