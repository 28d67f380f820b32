import { useState } from 'react';
import { ModalDialog } from '../session/ModalDialog';
import type { ChartScript } from '../session/types';
import { indicatorListRows, type IndicatorListRow } from './indicatorDialogs';
import type { IndicatorInstance } from './types';

export interface IndicatorListDialogProps {
  symbol: string;
  tf: string;
  indicators: readonly IndicatorInstance[];
  scripts: readonly ChartScript[];
  onEdit: (ind: IndicatorInstance) => void;
  onRemove: (key: string) => void;
  onEditScript: (script: ChartScript) => void;
  onRemoveScript: (key: string) => void;
  onClose: () => void;
}

/** The built-in indicators and chart scripts on the charts, with edit and delete. */
export function IndicatorListDialog(props: IndicatorListDialogProps) {
  const { symbol, tf, indicators, scripts, onClose } = props;
  const [selected, setSelected] = useState<string | null>(null);
  const rows = indicatorListRows(indicators, scripts);
  // The selection is a key: a row removed elsewhere leaves nothing selected.
  const current = rows.find((r) => r.key === selected);

  const edit = (row: IndicatorListRow<(typeof scripts)[number]>) => {
    if (row.indicator) props.onEdit(row.indicator);
    else if (row.script) props.onEditScript(row.script);
  };
  const remove = (row: IndicatorListRow) => {
    if (row.indicator) props.onRemove(row.key);
    else props.onRemoveScript(row.key);
    setSelected(null);
  };

  return (
    <ModalDialog title={`Indicators on ${symbol},${tf}`} width={480} onClose={onClose}>
      <div className="nd-list">
        {rows.length === 0 && <p className="muted">No indicators. Double-click or drag one from Navigator → Indicators.</p>}
        {rows.map((row) => (
          <div key={`${row.place}-${row.key}`} className={row === current ? 'on' : undefined} onClick={() => setSelected(row.key)} onDoubleClick={() => edit(row)}>
            <span>∿ {row.name}</span>
            <small>{row.place}</small>
          </div>
        ))}
      </div>
      <div className="nd-foot">
        <button type="button" className="ct-btn" disabled={!current} onClick={() => current && edit(current)}>
          Edit
        </button>
        <button type="button" className="ct-btn" disabled={!current} onClick={() => current && remove(current)}>
          Delete
        </button>
        <button type="button" className="ct-btn primary" onClick={onClose}>
          Close
        </button>
      </div>
    </ModalDialog>
  );
}
