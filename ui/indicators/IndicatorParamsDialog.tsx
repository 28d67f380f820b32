import { useState } from 'react';
import { FormRow, ModalDialog } from '../session/ModalDialog';
import { fieldDefaults } from './evaluate';
import { applyNumberInput, choicesOf, initialParams, numberFieldText } from './indicatorDialogs';
import { areParamsAcceptable } from './params';
import { findIndicator } from './registry';
import type { IndicatorDefinition, IndicatorField, IndicatorInstance, Params } from './types';

export interface IndicatorParamsDialogProps {
  /** An instance on the charts, or only the registry id of one to add. */
  ind: IndicatorInstance | { id: string };
  onOk: (params: Params) => void;
  onRemove?: () => void;
  onClose: () => void;
}

/** Edits the parameters of one built-in indicator, new or already on the charts. */
export function IndicatorParamsDialog(props: IndicatorParamsDialogProps) {
  const def = findIndicator(props.ind.id);
  // A stored instance of an indicator this version does not know cannot be edited, only deleted.
  if (!def) {
    return (
      <ModalDialog title={props.ind.id} width={420} onClose={props.onClose}>
        <div className="nd-body">
          <p className="muted">This indicator is not available in this version of the terminal.</p>
        </div>
        <div className="nd-foot">
          {props.onRemove && (
            <button type="button" className="ct-btn nd-left" onClick={props.onRemove}>
              Delete
            </button>
          )}
          <button type="button" className="ct-btn" onClick={props.onClose}>
            Cancel
          </button>
        </div>
      </ModalDialog>
    );
  }
  return <ParamsForm def={def} {...props} />;
}

function textsOf(def: IndicatorDefinition, params: Params): Record<string, string> {
  return Object.fromEntries(def.fields.map((f) => [f.k, numberFieldText(params[f.k])]));
}

function ParamsForm({ def, ind, onOk, onRemove, onClose }: IndicatorParamsDialogProps & { def: IndicatorDefinition }) {
  // Set once: later changes of the instance from outside do not reset what the user is editing.
  const [params, setParams] = useState<Params>(() => initialParams(def, ind));
  const [texts, setTexts] = useState<Record<string, string>>(() => textsOf(def, initialParams(def, ind)));
  const [invalid, setInvalid] = useState<ReadonlySet<string>>(() => new Set());

  const setNumber = (field: IndicatorField, text: string) => {
    const next = applyNumberInput(params, invalid, field, text);
    setTexts({ ...texts, [field.k]: text });
    setParams(next.params);
    setInvalid(next.invalid);
  };
  const setText = (key: string, value: string) => setParams({ ...params, [key]: value });
  const reset = () => {
    const defaults = fieldDefaults(def);
    setParams(defaults);
    setTexts(textsOf(def, defaults));
    setInvalid(new Set());
  };

  const control = (field: IndicatorField) => {
    const value = params[field.k];
    if (field.kind === 'method' || field.kind === 'price') {
      return (
        <select aria-label={field.label} value={String(value ?? '')} onChange={(e) => setText(field.k, e.target.value)}>
          {choicesOf(field.kind).map((c) => (
            <option key={c.value} value={c.value}>
              {c.label}
            </option>
          ))}
        </select>
      );
    }
    if (field.kind === 'color') {
      return (
        <input type="color" aria-label={field.label} value={String(value ?? '').slice(0, 7)} onChange={(e) => setText(field.k, e.target.value)} />
      );
    }
    return (
      <input
        type="number"
        aria-label={field.label}
        value={texts[field.k] ?? ''}
        min={field.min}
        step={field.step ?? (field.kind === 'int' ? 1 : 0.01)}
        onChange={(e) => setNumber(field, e.target.value)}
      />
    );
  };

  const acceptable = invalid.size === 0 && areParamsAcceptable(def, params);
  return (
    <ModalDialog title={def.name} width={420} onClose={onClose}>
      <div className="ct-tabs">
        <span className="on">Parameters</span>
      </div>
      <div className="form nd-form">
        {def.fields.map((field) => (
          <FormRow key={field.k} label={field.label}>
            {control(field)}
          </FormRow>
        ))}
      </div>
      <div className="nd-foot">
        {onRemove && (
          <button type="button" className="ct-btn nd-left" onClick={onRemove}>
            Delete
          </button>
        )}
        <button type="button" className="ct-btn" onClick={reset}>
          Reset
        </button>
        <button type="button" className="ct-btn primary" disabled={!acceptable} onClick={() => onOk(params)}>
          OK
        </button>
        <button type="button" className="ct-btn" onClick={onClose}>
          Cancel
        </button>
      </div>
    </ModalDialog>
  );
}
