import { Component, type ErrorInfo, type ReactNode } from 'react';
import { errorText } from './errorText';
import { ModalDialog } from './ModalDialog';
import { addJournal } from './store';

export interface ErrorBoundaryProps {
  /** What it guards, as the user knows it ("Market Watch", "Script Editor"): names it in the message and journal. */
  name: string;
  /** Given for a dialog: its place then shows a small dialog with the message, which this closes. */
  onClose?: () => void;
  children?: ReactNode;
}

interface ErrorBoundaryState {
  error: unknown;
  failed: boolean;
}

/** The short text shown in place of a part that failed. */
export const faultText = (name: string): string => `${name} could not be shown.`;

/**
 * Keeps a fault in one dialog, panel or Toolbox tab to that part: it shows a short message in its place (and
 * writes the fault to the journal once), while the rest of the terminal goes on working. "Try again" mounts the
 * part afresh. React catches render faults only in a class component, hence the one class here.
 */
export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  override state: ErrorBoundaryState = { error: null, failed: false };

  static getDerivedStateFromError(error: unknown): ErrorBoundaryState {
    return { error, failed: true };
  }

  override componentDidCatch(error: unknown, _info: ErrorInfo): void {
    addJournal(`${this.props.name}: ${errorText(error)}`);
  }

  private readonly retry = () => this.setState({ error: null, failed: false });

  override render(): ReactNode {
    const { name, onClose, children } = this.props;
    if (!this.state.failed) return children;
    const body = (
      <div className="fault" role="alert">
        <div>{faultText(name)}</div>
        <div className="muted">{errorText(this.state.error)}</div>
        <button type="button" className="ct-btn" onClick={this.retry}>
          Try again
        </button>
      </div>
    );
    return onClose ? (
      <ModalDialog title={name} width={360} onClose={onClose}>
        {body}
      </ModalDialog>
    ) : (
      body
    );
  }
}
