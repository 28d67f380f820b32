// The rules of experts (strategies the server runs as bots) that the attach dialog, the Experts tab and the
// editor's Bots tab share: how a bot's state reads, the journal lines, and the start of a new expert, which can
// be retried without making a second script or bot.

import { expertsOnChart } from '../session/chartExperts';
import type { Bot, BotCreateRequest, BotLogEntry, IdReply, Script, ScriptSaveRequest } from '../session/types';

/** The first bot of a strategy on that chart, which the attach dialog warns about. */
export function existingExpert(bots: readonly Bot[], name: string, symbol: string, tf: string): Bot | undefined {
  return expertsOnChart(bots, symbol, tf).find((b) => b.script === name);
}

/** A non-empty `last_error` marks the bot as failed. */
export const hasFailed = (bot: Bot): boolean => bot.last_error !== '';

/** The Experts tab's last message: the error when there is one, else the last log line. */
export function lastMessage(bot: Bot): { text: string; isError: boolean } {
  return hasFailed(bot) ? { text: bot.last_error, isError: true } : { text: bot.last_log, isError: false };
}

/** The editor's status cell: its text and class. */
export function botStatus(bot: Bot): { text: string; className: string } {
  if (bot.active) return { text: bot.in_position ? 'running · in trade' : 'running', className: 'up' };
  return hasFailed(bot) ? { text: 'stopped (error)', className: 'down' } : { text: 'stopped', className: 'muted' };
}

/** The editor's last-event cell: the whole text (its tooltip) and the first 48 characters shown. */
export function lastEvent(bot: Bot): { full: string; shown: string } {
  const full = hasFailed(bot) ? bot.last_error : bot.last_log;
  return { full, shown: full.slice(0, 48) };
}

/** A bot's lots with two decimals; empty when the server's could not be read. */
export const lotsText = (lots: number | undefined): string => (lots === undefined ? '' : lots.toFixed(2));

/** The lots a text asks for: a number above 0, else undefined. */
export function lotsOfText(text: string): number | undefined {
  const value = text.trim() === '' ? NaN : Number(text);
  return Number.isFinite(value) && value > 0 ? value : undefined;
}

/** The lots sent for a text: its number, or 0.01 when it reads as none. */
export function lotsToSend(text: string): number {
  const value = text.trim() === '' ? NaN : Number(text);
  return Number.isFinite(value) ? value : 0.01;
}

/** The editor's lots field keeps digits and points only. */
export const lotsFieldText = (typed: string): string => typed.replace(/[^0-9.]/g, '');

const MAX_PROMPT_NAME = 80;

/**
 * A server-chosen name as a confirmation prompt may carry it: control characters and line breaks removed and
 * at most 80 characters, so a crafted name cannot push the real question out of sight or fake a second line.
 */
export function promptName(name: string): string {
  // eslint-disable-next-line no-control-regex
  const clean = name.replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g, '');
  return clean.length > MAX_PROMPT_NAME ? clean.slice(0, MAX_PROMPT_NAME) : clean;
}

export const deleteBotQuestion = (bot: Bot): string =>
  `Delete the bot ${promptName(bot.script)} on ${promptName(bot.symbol)}? Open positions stay open.`;

/** An open bot log, by the id of its bot. */
export interface BotLog {
  id: string;
  rows: BotLogEntry[];
}

/** The open log while its bot is listed: a deleted bot takes its log with it. */
export function logOfListedBot(log: BotLog | null, bots: readonly Bot[]): BotLog | null {
  return log !== null && bots.some((b) => b.id === log.id) ? log : null;
}

// ---- journal lines ----

export const expertStartedLine = (name: string, started: boolean, symbol: string, tf: string): string =>
  `expert "${name}" ${started ? 'started' : 'loaded (algo trading off)'} on ${symbol},${tf}`;

export type ExpertAction = 'removed' | 'started' | 'stopped';

export const expertActionLine = (bot: Bot, action: ExpertAction): string => `expert "${bot.script}" on ${bot.symbol},${bot.tf} ${action}`;

export const expertFailedLine = (bot: Bot, message: string): string => `expert "${bot.script}": ${message}`;

export const botStartedLine = (name: string, symbol: string, tf: string): string => `bot "${name}" started on ${symbol} ${tf}`;

// ---- starting an expert from the attach dialog ----

export interface ExpertStartRequests {
  saveScript: (script: ScriptSaveRequest) => Promise<IdReply>;
  createBot: (request: BotCreateRequest) => Promise<IdReply>;
  botState: (id: string, active: boolean) => Promise<unknown>;
  journal: (line: string) => void;
  refreshBots: () => Promise<void>;
}

export interface ExpertStartChoice {
  /** The strategy: `id` only for an own saved script. */
  item: { id?: string; name?: string; source?: string };
  symbol: string;
  tf: string;
  lotsText: string;
  allowAlgo: boolean;
}

/**
 * What earlier attempts achieved. A retry after a failure starts at the failed step: the script saved before
 * and the bot created before are used again, never made a second time.
 */
export interface ExpertStartProgress {
  scriptId?: string;
  botId?: string;
  started?: boolean;
}

/** Saves (when needed), creates, starts (when allowed), journals and refreshes the experts. Rejects on failure. */
export async function startExpert(choice: ExpertStartChoice, progress: ExpertStartProgress, requests: ExpertStartRequests): Promise<void> {
  const name = choice.item.name ?? '';
  progress.scriptId ??= choice.item.id;
  if (progress.scriptId === undefined) {
    progress.scriptId = (await requests.saveScript({ name, source: choice.item.source ?? '' })).id;
  }
  if (progress.botId === undefined) {
    const request = { script_id: progress.scriptId, symbol: choice.symbol, tf: choice.tf, lots: lotsToSend(choice.lotsText) };
    progress.botId = (await requests.createBot(request)).id;
  }
  if (choice.allowAlgo && !progress.started) {
    await requests.botState(progress.botId, true);
    progress.started = true;
  }
  requests.journal(expertStartedLine(name, progress.started === true, choice.symbol, choice.tf));
  await requests.refreshBots();
}

// ---- starting a bot from the script editor ----

/**
 * Whether the editor must save before a bot starts: a bot runs the stored script, so it must be the text the
 * editor shows. Only a saved script whose stored name and text equal the editor's needs no save.
 */
export function needsSaveBeforeBot(scriptId: string | null, name: string, source: string, stored: readonly Script[]): boolean {
  if (scriptId === null) return true;
  const saved = stored.find((s) => s.id === scriptId);
  return !saved || saved.source !== source || saved.name !== name.trim();
}

export interface EditorBotStart {
  scriptId: string | null;
  needsSave: boolean;
  /** The name field's text as typed. */
  name: string;
  symbol: string;
  tf: string;
  lotsText: string;
  inputs: Record<string, unknown>;
}

export interface EditorBotRequests {
  /** The editor's own save: the script's id, or undefined when it failed (it shows its own error). */
  save: () => Promise<string | undefined>;
  createBot: (request: BotCreateRequest) => Promise<IdReply>;
  botState: (id: string, active: boolean) => Promise<unknown>;
  journal: (line: string) => void;
}

/**
 * A bot created by an earlier start whose start request failed, with what it was made for: a retry for the same
 * script, chart and lots starts that bot instead of creating a second, stopped one beside it.
 */
export interface EditorBotProgress {
  made?: { key: string; botId: string };
}

/**
 * Saves first when the text is not stored as shown, then creates the bot and starts it. Resolves with false
 * when the save gave no id (nothing more happens); rejects when creating or starting failed.
 */
export async function startEditorBot(start: EditorBotStart, requests: EditorBotRequests, progress: EditorBotProgress = {}): Promise<boolean> {
  const scriptId = start.needsSave ? await requests.save() : (start.scriptId ?? undefined);
  if (scriptId === undefined) return false;
  const lots = lotsToSend(start.lotsText);
  const key = JSON.stringify([scriptId, start.symbol, start.tf, lots, start.inputs]);
  if (progress.made?.key !== key) {
    const reply = await requests.createBot({ script_id: scriptId, symbol: start.symbol, tf: start.tf, lots, inputs: start.inputs });
    progress.made = { key, botId: reply.id };
  }
  await requests.botState(progress.made.botId, true);
  progress.made = undefined;
  requests.journal(botStartedLine(start.name, start.symbol, start.tf));
  return true;
}
