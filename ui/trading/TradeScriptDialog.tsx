import { useEffect, useRef, useState } from 'react';
import { ModalDialog } from '../session/ModalDialog';
import { api } from '../session/api';
import { errorText } from '../session/errorText';
import { refreshAccount } from '../session/marketData';
import { addJournal, getState } from '../session/store';
import { useStore } from '../session/useStore';
import { closingPrice } from './tradeActions';
import { findTradeScript, runTradeScript, selectScriptTargets, targetCountText } from './tradeScripts';

export interface TradeScriptDialogProps {
  /** The trade script's id in the table of built-in scripts. */
  id: string;
  symbol: string;
  onClose: () => void;
}

/** Asks for a built-in trade script's go-ahead and then closes or cancels its targets one by one. */
export function TradeScriptDialog({ id, symbol, onClose }: TradeScriptDialogProps) {
  const [allowAlgo, setAllowAlgo] = useState(true);
  const [running, setRunning] = useState(false);
  // An investor login would only collect refusals: the run is not offered to it.
  const readOnly = useStore((s) => s.session?.readOnly ?? true);
  const script = findTradeScript(id);
  // Worked out at each render; OK acts on what the user was last shown. Positions whose figures could not be read
  // are closed with the others ("Close All" must not leave one open that the Trade tab shows).
  const { positions, unreadablePositions } = getState();
  const targets = script ? selectScriptTargets(script.id, symbol, [...positions, ...unreadablePositions]) : [];
  const shown = useRef(targets);
  shown.current = targets;
  // A second press before the re-render must not start a second run.
  const started = useRef(false);
  // The run goes on after the dialog was closed; its closing call then must not close a script dialog the
  // user opened since, which the terminal shows in the same place.
  const isMounted = useRef(false);
  useEffect(() => {
    isMounted.current = true;
    return () => {
      isMounted.current = false;
    };
  }, []);

  const run = async () => {
    if (!script || started.current) return;
    started.current = true;
    setRunning(true);
    await runTradeScript(script, shown.current, {
      close: (target) => api.close(target.id, undefined, closingPrice(target)),
      cancel: (target) => api.cancel(target.id),
      journal: addJournal,
      errorText,
    });
    await refreshAccount();
    if (isMounted.current) onClose();
  };

  const title = `Script — ${script?.name ?? id}`;
  return (
    <ModalDialog title={title} width={440} onClose={onClose}>
      <div className="nd-body">
        <p>{script?.about ?? 'This script is not known to the terminal.'}</p>
        <p className="muted">{targetCountText(id, targets.length)}</p>
        <label className="nd-check">
          <input type="checkbox" checked={allowAlgo} onChange={(e) => setAllowAlgo(e.target.checked)} /> Allow Algo Trading
        </label>
        {readOnly && <div className="nd-warn">This login is read-only (investor password); scripts can&apos;t trade.</div>}
      </div>
      <div className="nd-foot">
        <button
          type="button"
          className="ct-btn primary"
          disabled={running || !allowAlgo || targets.length === 0 || readOnly}
          onClick={() => void run()}
        >
          {running ? 'Running…' : 'OK'}
        </button>
        <button type="button" className="ct-btn" onClick={onClose}>
          Cancel
        </button>
      </div>
    </ModalDialog>
  );
}
