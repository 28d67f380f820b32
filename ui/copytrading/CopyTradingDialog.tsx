import { useCallback, useEffect, useRef, useState, type MouseEvent } from 'react';
import { LogoMark } from '../session/Logo';
import { shortestDecimal } from '../session/alerts';
import { api } from '../session/api';
import { errorText } from '../session/errorText';
import { addJournal } from '../session/store';
import type { CopyStrategy, CopySubscription, ProviderStrategy } from '../session/types';
import { useStore } from '../session/useStore';
import {
  COPY_TABS,
  INITIAL_MULTIPLIER,
  INITIAL_PROVIDER_FORM,
  actionFailureText,
  buildApplication,
  canCopy,
  copiersText,
  copyingAccount,
  copyingTabLabel,
  fixed,
  followSuccessText,
  followedIds,
  isFollowed,
  isOwnStrategy,
  minimumText,
  multiplierHint,
  multiplierInput,
  multiplierNumber,
  pauseSuccessText,
  percentText,
  pickOwnStrategy,
  providerFormFrom,
  rankBadge,
  returnCell,
  sentText,
  stopCopyingPrompt,
  strategyMark,
  strategyRemark,
  unfollowSuccessText,
  type CopyTab,
  type ProviderForm,
} from './copyTrading';
import { ProviderTab } from './ProviderTab';

/** A list reply, or an empty list for a failure: loads report nothing. */
function listOrEmpty<T>(request: Promise<T[]>): Promise<T[]> {
  return request.catch(() => []);
}

/** The one muted row of an empty table. */
function EmptyRow({ columns, text }: { columns: number; text: string }) {
  return (
    <tr>
      <td className="muted" colSpan={columns}>
        {text}
      </td>
    </tr>
  );
}

interface Message {
  ok: boolean;
  text: string;
}

export interface CopyTradingDialogProps {
  onClose: () => void;
}

/** The Copy Trading dialog: strategies to copy, the user's subscriptions, and the provider's own strategy. */
export function CopyTradingDialog({ onClose }: CopyTradingDialogProps) {
  const session = useStore((s) => s.session);
  const accountNo = session?.accountNo ?? '';
  const readOnly = session?.readOnly ?? true;

  const [tab, setTab] = useState<CopyTab>('Strategies');
  const [strategies, setStrategies] = useState<CopyStrategy[]>([]);
  const [following, setFollowing] = useState<CopySubscription[]>([]);
  const [own, setOwn] = useState<ProviderStrategy | null>(null);
  const [chosen, setChosen] = useState<CopyStrategy | null>(null);
  const [multiplier, setMultiplier] = useState(INITIAL_MULTIPLIER);
  const [form, setForm] = useState<ProviderForm>(INITIAL_PROVIDER_FORM);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<Message | null>(null);
  const [sent, setSent] = useState<string | null>(null);

  const shown = useRef(false);
  const busyNow = useRef(false);
  const lastLoad = useRef(0);
  // The form is refilled from the server on the first load of an account and after a successful application
  // only: a reload after any other action must not throw away what the user is typing.
  const refillForm = useRef(true);

  const load = useCallback(async () => {
    const seq = ++lastLoad.current;
    const [listed, copying, mine] = await Promise.all([
      listOrEmpty(api.copyStrategies()),
      listOrEmpty(api.copyFollowing()),
      listOrEmpty(api.myStrategies()),
    ]);
    // Only the newest load is applied, and none after the dialog closed.
    if (!shown.current || seq !== lastLoad.current) return;
    setStrategies(listed);
    setFollowing(copying);
    const mineNow = pickOwnStrategy(mine, accountNo);
    setOwn(mineNow);
    if (refillForm.current && mineNow) setForm(providerFormFrom(mineNow));
    refillForm.current = false;
  }, [accountNo]);

  useEffect(() => {
    shown.current = true;
    refillForm.current = true;
    void load();
    return () => {
      shown.current = false;
    };
  }, [load]);

  /**
   * Runs one action at a time: its success text goes to the message line and the journal and the lists are
   * reloaded; a failure goes to the message line and, for the trading actions, to the journal as well.
   */
  const run = async (request: () => Promise<string>, failureAction: string | null, thenRefill = false) => {
    if (busyNow.current) return;
    busyNow.current = true;
    setBusy(true);
    setMessage(null);
    try {
      let success: string;
      try {
        success = await request();
      } catch (error) {
        const failure = errorText(error);
        if (shown.current) setMessage({ ok: false, text: failure });
        if (failureAction !== null) addJournal(actionFailureText(failureAction, failure));
        return;
      }
      if (shown.current) setMessage({ ok: true, text: success });
      addJournal(success);
      if (thenRefill) refillForm.current = true;
      await load();
    } finally {
      busyNow.current = false;
      if (shown.current) setBusy(false);
    }
  };

  const followed = followedIds(following);
  const multiplierValue = multiplierNumber(multiplier);

  const copy = (strategy: CopyStrategy) => {
    const name = strategy.name;
    void run(async () => {
      await api.copyFollow(strategy.id, accountNo, multiplierValue);
      return followSuccessText(name, multiplierValue);
    }, `Copy ${name}`);
  };
  const stop = (strategyId: string, name: string, action: string) =>
    void run(async () => {
      await api.copyUnfollow(strategyId);
      return unfollowSuccessText(name);
    }, `${action} ${name}`);
  const stopWithConfirmation = (strategy: CopyStrategy) => {
    const name = strategy.name;
    if (!window.confirm(stopCopyingPrompt(name))) return;
    stop(strategy.id, name, 'Stop copying');
  };
  const apply = () =>
    void run(
      async () => {
        const reply = await api.applyProvider(buildApplication(form, accountNo));
        const sentScreenText = sentText(reply);
        if (shown.current) setSent(sentScreenText);
        return sentScreenText;
      },
      null,
      true,
    );
  const pause = () => {
    if (!own) return;
    const wasActive = own.is_active === true;
    void run(async () => {
      await api.pauseStrategy(own.id, !wasActive);
      return pauseSuccessText(wasActive);
    }, wasActive ? 'Pause copying' : 'Resume copying');
  };

  const closeOnBackdrop = (e: MouseEvent<HTMLDivElement>) => {
    // Only a press that starts on the backdrop itself closes: a drag out of a field must not lose the form.
    if (e.target === e.currentTarget) onClose();
  };
  const showMessage = message !== null && !(sent !== null && tab === 'My strategy');

  return (
    <div className="modal-bg" onMouseDown={closeOnBackdrop}>
      <div className="dialog copyt" role="dialog" aria-modal="true" aria-label="Copy Trading">
        <div className="dialog-title">
          <span>
            <LogoMark size={18} /> Copy Trading
          </span>
          <span className="x" role="button" aria-label="Close" onClick={onClose}>
            ×
          </span>
        </div>
        <div className="ct-tabs">
          {COPY_TABS.map((name) => (
            <span
              key={name}
              role="tab"
              className={tab === name ? 'on' : undefined}
              onClick={() => {
                setTab(name);
                setMessage(null);
              }}
            >
              {name === 'Copying' ? copyingTabLabel(following.length) : name}
            </span>
          ))}
        </div>
        {showMessage && message && <div className={message.ok ? 'ct-ok' : 'error'}>{message.text}</div>}
        {tab === 'Strategies' && (
          <>
            <div className="ct-table">
              <table className="grid">
                <thead>
                  <tr>
                    <th className="r">Rank</th>
                    <th>Strategy</th>
                    <th className="r">Return</th>
                    <th className="r">Win rate</th>
                    <th className="r">Max DD</th>
                    <th className="r">Copiers</th>
                    <th className="r">Share</th>
                    <th className="r">Minimum</th>
                    <th />
                  </tr>
                </thead>
                <tbody>
                  {strategies.length === 0 ? (
                    <EmptyRow columns={9} text="No strategies are listed yet." />
                  ) : (
                    strategies.map((s, index) => {
                      const badge = rankBadge(s);
                      const ret = returnCell(s.return_pct, true);
                      const remark = strategyRemark(s);
                      return (
                        <tr
                          key={`${index}-${s.id}`}
                          title={s.description}
                          className={chosen?.id === s.id ? 'sel' : undefined}
                          onClick={() => setChosen(s)}
                        >
                          <td className="r">
                            <span className={`ct-rank ${badge.cls}`}>{badge.text}</span>
                          </td>
                          <td>
                            <b>{s.name}</b>
                            {remark !== '' && <small className="muted">{remark}</small>}
                          </td>
                          <td className={`r ${ret.cls}`}>{ret.text}</td>
                          <td className="r">{percentText(s.win_rate)}</td>
                          <td className="r">{fixed(s.max_drawdown, 1)}%</td>
                          <td className="r">{copiersText(s)}</td>
                          <td className="r">{percentText(s.profit_share)}</td>
                          <td className="r">{minimumText(s.min_deposit)}</td>
                          <td>{strategyMark(s, session, followed)}</td>
                        </tr>
                      );
                    })
                  )}
                </tbody>
              </table>
            </div>
            {chosen && (
              <div className="ct-detail">
                <b>{chosen.name}</b>
                {chosen.description !== '' && <p>{chosen.description}</p>}
                {isOwnStrategy(chosen, session) ? (
                  <p className="muted">This is your own strategy.</p>
                ) : isFollowed(chosen, followed) ? (
                  <div className="ct-row">
                    <span>You copy this strategy with account {copyingAccount(following, chosen.id, accountNo)}.</span>
                    <button
                      type="button"
                      className="ct-btn"
                      disabled={busy || readOnly}
                      onClick={() => stopWithConfirmation(chosen)}
                    >
                      Stop copying
                    </button>
                  </div>
                ) : (
                  <div className="ct-row">
                    <label htmlFor="ct-multiplier">Lot multiplier</label>
                    <input
                      id="ct-multiplier"
                      className="short"
                      value={multiplier}
                      onChange={(e) => setMultiplier(multiplierInput(e.target.value))}
                    />
                    <span className="muted">{multiplierHint(multiplierValue, chosen.profit_share)}</span>
                    <button
                      type="button"
                      className="ct-btn primary"
                      disabled={!canCopy(session, multiplierValue, busy)}
                      onClick={() => copy(chosen)}
                    >
                      Copy
                    </button>
                  </div>
                )}
                {session?.demo === true && <p className="muted">Log in with a live account to copy.</p>}
              </div>
            )}
          </>
        )}
        {tab === 'Copying' && (
          <div className="ct-table">
            <table className="grid">
              <thead>
                <tr>
                  <th>Strategy</th>
                  <th>Account</th>
                  <th className="r">Multiplier</th>
                  <th className="r">Return</th>
                  <th className="r">Share</th>
                  <th>Since</th>
                  <th />
                </tr>
              </thead>
              <tbody>
                {following.length === 0 ? (
                  <EmptyRow columns={7} text="You are not copying anyone." />
                ) : (
                  following.map((f, index) => {
                    const ret = returnCell(f.return_pct, false);
                    const name = f.name;
                    return (
                      <tr key={`${index}-${f.strategy_id}`}>
                        <td>
                          <b>{name}</b>
                        </td>
                        <td>{f.account_no}</td>
                        <td className="r">×{shortestDecimal(f.multiplier)}</td>
                        <td className={`r ${ret.cls}`}>{ret.text}</td>
                        <td className="r">{percentText(f.profit_share)}</td>
                        <td>{f.created_at.slice(0, 10)}</td>
                        <td>
                          <button
                            type="button"
                            className="ct-btn"
                            disabled={busy || readOnly}
                            onClick={() => stop(f.strategy_id, name, 'Stop')}
                          >
                            Stop
                          </button>
                        </td>
                      </tr>
                    );
                  })
                )}
              </tbody>
            </table>
          </div>
        )}
        {tab === 'My strategy' && (
          <ProviderTab
            session={session}
            own={own}
            form={form}
            setForm={setForm}
            busy={busy}
            sent={sent}
            onApply={apply}
            onPause={pause}
            onClose={onClose}
            onViewMine={() => {
              setSent(null);
              setMessage(null);
            }}
          />
        )}
      </div>
    </div>
  );
}
