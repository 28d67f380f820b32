import { useRef, useState } from 'react';
import { FormRow, ModalDialog } from '../session/ModalDialog';
import { api } from '../session/api';
import { errorText } from '../session/errorText';
import { refreshBots } from '../session/marketData';
import type { NavigatorItem } from '../session/navigatorDrag';
import { addJournal, getState } from '../session/store';
import { existingExpert, lotsOfText, startExpert, type ExpertStartProgress } from './experts';

export interface ExpertDialogProps {
  /** The strategy dragged or double-clicked in the Navigator. */
  ea: NavigatorItem;
  symbol: string;
  tf: string;
  onStarted: () => void;
  onTester: () => void;
  onClose: () => void;
}

/** Attaches a strategy to the chart as an expert that the server runs. */
export function ExpertDialog({ ea, symbol, tf, onClose, onStarted, onTester }: ExpertDialogProps) {
  const [lots, setLots] = useState('0.01');
  const [allowAlgo, setAllowAlgo] = useState(true);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  // Guards the whole flow: a double click starts one bot, not two.
  const inFlight = useRef(false);
  // What earlier attempts made, so that OK after a failure carries on from the failed step.
  const progress = useRef<ExpertStartProgress>({});

  const { session, bots } = getState();
  const readOnly = session?.readOnly ?? true;
  const name = ea.name ?? '';
  const existing = existingExpert(bots, name, symbol, tf);

  const start = async () => {
    if (inFlight.current) return;
    inFlight.current = true;
    setBusy(true);
    setError('');
    try {
      await startExpert({ item: ea, symbol, tf, lotsText: lots, allowAlgo }, progress.current, {
        saveScript: api.saveScript,
        createBot: api.createBot,
        botState: api.botState,
        journal: addJournal,
        refreshBots,
      });
      onStarted();
    } catch (err) {
      setError(errorText(err));
      setBusy(false);
      inFlight.current = false;
    }
  };

  return (
    <ModalDialog title={`Expert Advisor — ${name}`} width={460} onClose={onClose}>
      <div className="ct-tabs">
        <span className="on">Common</span>
      </div>
      <div className="form nd-form">
        <FormRow label="Chart">
          <input aria-label="Chart" readOnly value={`${symbol}, ${tf}`} />
        </FormRow>
        <FormRow label="Volume (lots)">
          <input aria-label="Volume (lots)" type="number" min={0.01} step={0.01} value={lots} onChange={(e) => setLots(e.target.value)} />
        </FormRow>
      </div>
      <div className="nd-body">
        <label className="nd-check">
          <input type="checkbox" checked={allowAlgo} onChange={(e) => setAllowAlgo(e.target.checked)} /> Allow Algo Trading
        </label>
        <p className="muted">
          {`The expert runs on our server 24/7 — it keeps trading when this window is closed. It acts on every closed ${tf} bar using the strategy's entries and exits. Manage it in Toolbox → Experts.`}
        </p>
        {existing && (
          <div className="nd-warn">{`This expert is already on ${symbol},${tf} (${existing.active ? 'running' : 'stopped'}).`}</div>
        )}
        {readOnly && <div className="nd-warn">This login is read-only (investor password); experts can&apos;t trade.</div>}
        {error !== '' && <div className="nd-warn">{error}</div>}
      </div>
      <div className="nd-foot">
        <button type="button" className="ct-btn nd-left" onClick={onTester}>
          Strategy Tester…
        </button>
        <button type="button" className="ct-btn primary" disabled={busy || readOnly || lotsOfText(lots) === undefined} onClick={() => void start()}>
          {busy ? 'Starting…' : 'OK'}
        </button>
        <button type="button" className="ct-btn" onClick={onClose}>
          Cancel
        </button>
      </div>
    </ModalDialog>
  );
}
