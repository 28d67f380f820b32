import { useRef, useState } from 'react';
import { GridHead, type Heading } from '../session/GridHead';
import { api } from '../session/api';
import { errorText } from '../session/errorText';
import { refreshBots } from '../session/marketData';
import { formatTimestamp } from '../session/serverTime';
import { addJournal } from '../session/store';
import type { Bot } from '../session/types';
import { useStore } from '../session/useStore';
import { expertActionLine, expertFailedLine, lastMessage, logOfListedBot, lotsText, type BotLog, type ExpertAction } from './experts';

const HEADINGS: readonly Heading[] = [
  { text: 'Expert' },
  { text: 'Chart' },
  { text: 'Volume', right: true },
  { text: 'Status' },
  { text: 'Trades', right: true },
  { text: 'Position' },
  { text: 'Last message' },
  { text: '' },
];

/** The Toolbox's Experts tab: the store's bots with start, stop, log and removal. */
export function ExpertsTab() {
  const bots = useStore((s) => s.bots);
  const readOnly = useStore((s) => s.session?.readOnly ?? true);
  const [openLog, setLog] = useState<BotLog | null>(null);
  const log = logOfListedBot(openLog, bots);
  // The bot whose log the user asked for last: an older reply must not replace it.
  const wantedLog = useRef<string | null>(null);

  // Bots with a request on its way: a double click sends one request, not two.
  const inFlight = useRef(new Set<string>());

  const act = async (bot: Bot, action: ExpertAction) => {
    if (inFlight.current.has(bot.id)) return;
    inFlight.current.add(bot.id);
    try {
      if (action === 'removed') await api.deleteBot(bot.id);
      else await api.botState(bot.id, action === 'started');
    } catch (err) {
      addJournal(expertFailedLine(bot, errorText(err)));
      return;
    } finally {
      inFlight.current.delete(bot.id);
    }
    addJournal(expertActionLine(bot, action));
    if (action === 'removed') setLog((open) => (open?.id === bot.id ? null : open));
    void refreshBots();
  };

  const toggleLog = async (bot: Bot) => {
    if (log?.id === bot.id) {
      wantedLog.current = null;
      setLog(null);
      return;
    }
    wantedLog.current = bot.id;
    try {
      const rows = await api.botLogs(bot.id);
      if (wantedLog.current === bot.id) setLog({ id: bot.id, rows });
    } catch (err) {
      addJournal(expertFailedLine(bot, errorText(err)));
    }
  };

  if (bots.length === 0) {
    return <div className="journal muted">No experts yet. Navigator → Expert Advisors: double-click a strategy or drag it onto a chart.</div>;
  }
  return (
    <>
      <table className="grid trade">
        <GridHead headings={HEADINGS} />
        <tbody>
          {bots.map((bot, i) => {
            const message = lastMessage(bot);
            return (
              <tr key={`${i}:${bot.id}`}>
                <td>
                  <span className={`sq ${bot.active ? 'up' : 'down'}`} /> {bot.script}
                </td>
                <td>{`${bot.symbol},${bot.tf}`}</td>
                <td className="r">{lotsText(bot.lots)}</td>
                <td className={bot.active ? 'buy' : 'muted'}>{bot.active ? 'running' : 'stopped'}</td>
                <td className="r">{bot.trades}</td>
                <td>{bot.in_position ? 'in market' : 'flat'}</td>
                <td className={message.isError ? 'sell' : 'muted'}>{message.text}</td>
                <td className="r ex-act">
                  {!readOnly && (
                    <button type="button" className="mini" onClick={() => void act(bot, bot.active ? 'stopped' : 'started')}>
                      {bot.active ? 'Stop' : 'Start'}
                    </button>
                  )}
                  <button type="button" className="mini" onClick={() => void toggleLog(bot)}>
                    Log
                  </button>
                  {!readOnly && (
                    <button type="button" className="mini" onClick={() => void act(bot, 'removed')}>
                      Remove
                    </button>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      {log && (
        <div className="journal">
          {log.rows.length === 0 && <div className="muted">No messages yet.</div>}
          {log.rows.map((row, i) => (
            <div key={i}>{`${formatTimestamp(row.at)}  ${row.message}`}</div>
          ))}
        </div>
      )}
    </>
  );
}
