import { useState } from 'react';
import type { ScriptInput } from '../indicators/types';
import { SOURCE_CHOICES, inputControlOf, inputText, inputValueOfText, isUnreadableInput, needsNumberText } from './tester';

interface InputsTabProps {
  inputs: readonly ScriptInput[];
  values: Record<string, unknown>;
  setInput: (title: string, value: unknown) => void;
  onApply: () => void;
}

/**
 * The script's inputs as controls; Apply runs the script again with the values. A number field whose text reads
 * as no number is marked and stores nothing, and Apply names it instead of running.
 */
export function InputsTab({ inputs, values, setInput, onApply }: InputsTabProps) {
  // A number field shows what is typed ("1." or "-") while the stored value is the number it reads as.
  const [drafts, setDrafts] = useState<Record<string, string>>({});
  const [refusal, setRefusal] = useState('');
  if (inputs.length === 0) return <div className="muted">Run the script to see its inputs.</div>;
  const unreadable = inputs.filter((input) => isUnreadableInput(input, drafts[input.title])).map((input) => input.title);
  const apply = () => {
    const text = needsNumberText(unreadable);
    setRefusal(text);
    if (text === '') onApply();
  };
  const current = (input: ScriptInput) => (Object.hasOwn(values, input.title) ? values[input.title] : input.value);
  return (
    <div className="form pine-inputs">
      {inputs.map((input) => {
        const value = current(input);
        const control = inputControlOf(input);
        const id = `pine-input-${input.title}`;
        return [
          <label key={`l-${input.title}`} htmlFor={id}>
            {input.title}
          </label>,
          control === 'check' ? (
            <input key={input.title} id={id} type="checkbox" checked={value === true} onChange={(e) => setInput(input.title, e.target.checked)} />
          ) : control === 'options' || control === 'source' ? (
            <select key={input.title} id={id} value={inputText(value)} onChange={(e) => setInput(input.title, e.target.value)}>
              {(control === 'options' ? (input.options ?? []).map(inputText) : SOURCE_CHOICES).map((option) => (
                <option key={option} value={option}>
                  {option}
                </option>
              ))}
            </select>
          ) : (
            <input
              key={input.title}
              id={id}
              className={unreadable.includes(input.title) ? 'short bad' : 'short'}
              aria-invalid={unreadable.includes(input.title) || undefined}
              value={drafts[input.title] ?? inputText(value)}
              onChange={(e) => {
                const text = e.target.value;
                setDrafts((d) => ({ ...d, [input.title]: text }));
                const stored = inputValueOfText(input.kind, text);
                if (stored !== undefined) setInput(input.title, stored);
              }}
            />
          ),
        ];
      })}
      <span />
      <button type="button" className="ct-btn primary" onClick={apply}>
        Apply
      </button>
      {refusal !== '' && unreadable.length > 0 && (
        <>
          <span />
          <div className="error">{needsNumberText(unreadable)}</div>
        </>
      )}
    </div>
  );
}
