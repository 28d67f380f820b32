import type { ProviderStrategy, Session } from '../session/types';
import {
  DESCRIPTION_MAX,
  NAME_MAX,
  applyButtonText,
  canApply,
  digitsOnly,
  formatAmount2,
  isApproved,
  pauseButtonText,
  providerStatusText,
  reviewNote,
  type ProviderForm,
} from './copyTrading';

export interface ProviderTabProps {
  session: Session | null;
  own: ProviderStrategy | null;
  form: ProviderForm;
  setForm: (form: ProviderForm) => void;
  busy: boolean;
  /** The text of the "Application sent" screen, or null for the form. */
  sent: string | null;
  onApply: () => void;
  onPause: () => void;
  onClose: () => void;
  onViewMine: () => void;
}

/** The My strategy tab: the provider's status, the application form, and the sent screen after applying. */
export function ProviderTab({ session, own, form, setForm, busy, sent, onApply, onPause, onClose, onViewMine }: ProviderTabProps) {
  if (sent !== null) {
    return (
      <div className="ct-provider ct-done">
        <h3>Application sent</h3>
        <p>{sent}</p>
        <p className="muted">
          Our team reviews every strategy before it is listed. You can follow the status here under My strategy.
        </p>
        <div className="ct-done-actions">
          <button type="button" className="ct-btn primary" onClick={onClose}>
            Close
          </button>
          <button type="button" className="ct-btn" onClick={onViewMine}>
            View my strategy
          </button>
        </div>
      </div>
    );
  }

  const accountNo = session?.accountNo ?? '';
  const note = own ? reviewNote(own) : '';
  return (
    <div className="ct-provider">
      {own && (
        <div className="foot">
          <div>
            <b>{own.name}</b> — {providerStatusText(own)}
          </div>
          {note !== '' && <div className="error">Note from our team: {note}</div>}
          <div className="ct-stats">
            <span>
              Copiers <b>{own.followers}</b>
            </span>
            <span>
              Profit share earned <b>${formatAmount2(own.earned)}</b>
            </span>
            {isApproved(own) && (
              <button type="button" className="ct-btn" disabled={busy} onClick={onPause}>
                {pauseButtonText(own)}
              </button>
            )}
          </div>
        </div>
      )}
      {!own && (
        <p className="muted ct-intro">
          List account {accountNo} as a strategy. Clients copy every trade you place on it and pay you a share of their
          profit. Our team reviews each application first.
        </p>
      )}
      <div className="form">
        <label>Account</label>
        <span>{accountNo}</span>
        <label htmlFor="ct-name">Name</label>
        <input
          id="ct-name"
          maxLength={NAME_MAX}
          value={form.name}
          onChange={(e) => setForm({ ...form, name: e.target.value.slice(0, NAME_MAX) })}
        />
        <label htmlFor="ct-description">Description</label>
        <textarea
          id="ct-description"
          rows={4}
          maxLength={DESCRIPTION_MAX}
          value={form.description}
          onChange={(e) => setForm({ ...form, description: e.target.value.slice(0, DESCRIPTION_MAX) })}
        />
        <label htmlFor="ct-share">Profit share %</label>
        <input
          id="ct-share"
          className="short"
          value={form.profitShare}
          onChange={(e) => setForm({ ...form, profitShare: digitsOnly(e.target.value) })}
        />
        <label htmlFor="ct-min">Min. balance $</label>
        <input
          id="ct-min"
          className="short"
          value={form.minDeposit}
          onChange={(e) => setForm({ ...form, minDeposit: digitsOnly(e.target.value) })}
        />
      </div>
      <div className="actions one">
        <button type="button" className="btn-primary" disabled={!canApply(form, session, busy)} onClick={onApply}>
          {applyButtonText(own)}
        </button>
      </div>
      {session?.demo === true && (
        <p className="muted ct-intro">Demo accounts can&apos;t be listed — log in with a live account.</p>
      )}
    </div>
  );
}
