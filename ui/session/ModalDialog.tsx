import type { MouseEvent, ReactNode } from 'react';

interface ModalDialogProps {
  title: ReactNode;
  /** Width in CSS pixels; the dialog never grows wider than 96 % of the window. */
  width: number;
  onClose: () => void;
  children?: ReactNode;
}

/** The frame of most dialogs: a dimmed backdrop, a title row with a close cross, and the content. */
export function ModalDialog({ title, width, onClose, children }: ModalDialogProps) {
  // Only a press that starts on the backdrop itself closes: a drag that starts inside the dialog (selecting text
  // in a field) and ends outside must not throw the typed values away.
  const closeOnBackdrop = (e: MouseEvent<HTMLDivElement>) => {
    if (e.target === e.currentTarget) onClose();
  };
  return (
    <div className="modal-bg" onMouseDown={closeOnBackdrop}>
      <div className="dialog" role="dialog" aria-modal="true" style={{ width: `min(${width}px, 96vw)` }}>
        <div className="dialog-title">
          <span>{title}</span>
          <span className="x" role="button" aria-label="Close" onClick={onClose}>
            ×
          </span>
        </div>
        {children}
      </div>
    </div>
  );
}

/** A label and its control as two consecutive cells of the surrounding form grid. */
export function FormRow({ label, children }: { label: string; children?: ReactNode }) {
  return (
    <>
      <label>{label}</label>
      {children}
    </>
  );
}
