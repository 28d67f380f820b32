import { useRef, useState } from 'react';
import { GridHead, type Heading } from '../session/GridHead';
import { api } from '../session/api';
import { errorText } from '../session/errorText';
import { addJournal } from '../session/store';
import type { Bot, BotLogEntry, Script } from '../session/types';
import { useStore } from '../session/useStore';
import { botStatus, deleteBotQuestion, lastEvent, logOfListedBot, lotsFieldText, lotsText, needsSaveBeforeBot, startEditorBot, type BotLog, type EditorBotProgress } from './experts';

const HEADINGS: readonly Heading[] = [
  { text: 'Script' },
  { text: 'Symbol' },
  { text: 'TF' },
  { text: 'Lots', right: true },
  { text: 'Account' },
  { text: 'Status' },
  { text: 'Trades', right: true },
  { text: 'Last event' },
  { text: '' },
];

export interface ExpertBotsTabProps {
  /** Whether the Bots tab is the active one; the component stays mounted either way and draws only then. */
  shown: boolean;
  /** Every bot of the user, as the editor keeps them. */
  bots: readonly Bot[];
  isStrategy: boolean;
  scriptId: string | null;
  /** The name field's text as typed. */
  name: string;
  source: string;
  /** The user's stored scripts, to tell whether the editor's text is stored as shown. */
  stored: readonly Script[];
  symbol: string;
  tf: string;
  inputs: Record<string, unknown>;
  /** A run or a save is under way. */
  busy: boolean;
  save: () => Promise<string | undefined>;
  reloadLists: () => void;
  onStarted: (message: string) => void;
  /** A failure's message; `showMessages` makes the Messages tab the active one. */
  onError: (message: string, showMessages: boolean) => void;
}

/** The script editor's Bots tab: starts the script in the editor as a bot and manages all of the user's bots. */
export function ExpertBotsTab(props: ExpertBotsTabProps) {
  const { bots, symbol, tf } = props;
  const session = useStore((s) => s.session);
  const readOnly = session?.readOnly ?? true;
  const [botLots, setBotLots] = useState('0.01');
  const [openLog, setBotLog] = useState<BotLog | null>(null);
  const botLog = logOfListedBot(openLog, bots);
  // Guards the whole start, save included: a double click starts one bot, not two.
  const starting = useRef(false);
  const progress = useRef<EditorBotProgress>({});
  const [isStarting, setStarting] = useState(false);

  const startBot = async () => {
    if (starting.current) return;
    starting.current = true;
    setStarting(true);
    try {
      const needsSave = needsSaveBeforeBot(props.scriptId, props.name, props.source, props.stored);
      const started = await startEditorBot(
        { scriptId: props.scriptId, needsSave, name: props.name, symbol, tf, lotsText: botLots, inputs: props.inputs },
        { save: props.save, createBot: api.createBot, botState: api.botState, journal: addJournal },
        progress.current,
      );
      if (!started) return;
      props.onStarted(`Bot started on ${symbol} ${tf}`);
      props.reloadLists();
    } catch (err) {
      props.onError(errorText(err), true);
    } finally {
      starting.current = false;
      setStarting(false);
    }
  };

  const botAction = async (bot: Bot, action: 'start' | 'stop' | 'delete') => {
    if (action === 'delete' && !window.confirm(deleteBotQuestion(bot))) return;
    try {
      if (action === 'delete') await api.deleteBot(bot.id);
      else await api.botState(bot.id, action === 'start');
    } catch (err) {
      props.onError(errorText(err), false);
      return;
    }
    // The log closes with its bot at once, not only when the reloaded list no longer holds it.
    if (action === 'delete') setBotLog((log) => (log?.id === bot.id ? null : log));
    props.reloadLists();
  };

  const showBotLog = async (bot: Bot) => {
    let rows: BotLogEntry[] = [];
    try {
      rows = await api.botLogs(bot.id);
    } catch {
      // A failed fetch shows an empty log.
    }
    setBotLog({ id: bot.id, rows });
  };

  if (!props.shown) return null;
  return (
    <>
      {props.isStrategy && (
        <div className="ct-row">
          Run <b>{props.name}</b> as a bot on <b>{`${symbol} ${tf}`}</b> with account {session?.accountNo ?? ''}, lots
          <input className="short" aria-label="Bot lots" value={botLots} onChange={(e) => setBotLots(lotsFieldText(e.target.value))} />
          <button type="button" className="ct-btn primary" disabled={props.busy || isStarting || readOnly} onClick={() => void startBot()}>
            Start bot
          </button>
          <span className="muted">Runs on our server 24/7 and acts when each bar closes.</span>
        </div>
      )}
      <table className="grid">
        <GridHead headings={HEADINGS} />
        <tbody>
          {bots.length === 0 && (
            <tr>
              <td colSpan={9} className="muted">
                No bots yet. Open a strategy script and press Start bot.
              </td>
            </tr>
          )}
          {bots.map((bot, i) => {
            const status = botStatus(bot);
            const event = lastEvent(bot);
            return (
              <tr key={`${i}:${bot.id}`}>
                <td>{bot.script}</td>
                <td>{bot.symbol}</td>
                <td>{bot.tf}</td>
                <td className="r">{lotsText(bot.lots)}</td>
                <td>{bot.account_no}</td>
                <td className={status.className}>{status.text}</td>
                <td className="r">{bot.trades}</td>
                <td title={event.full}>{event.shown}</td>
                <td className="dd">
                  {bot.active ? (
                    <button type="button" className="mini" disabled={readOnly} onClick={() => void botAction(bot, 'stop')}>
                      Stop
                    </button>
                  ) : (
                    <button type="button" className="mini" disabled={readOnly} onClick={() => void botAction(bot, 'start')}>
                      Start
                    </button>
                  )}
                  <button type="button" className="mini" onClick={() => void showBotLog(bot)}>
                    Log
                  </button>
                  <button type="button" className="mini" disabled={readOnly} onClick={() => void botAction(bot, 'delete')}>
                    Delete
                  </button>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      {botLog && (
        <div className="pine-log">
          <b>Bot log</b>{' '}
          <span className="x" onClick={() => setBotLog(null)}>
            ×
          </span>
          {botLog.rows.map((row, i) => (
            <div key={i}>
              <span className="muted">{row.at.slice(5, 19)}</span> {row.message}
            </div>
          ))}
        </div>
      )}
    </>
  );
}
