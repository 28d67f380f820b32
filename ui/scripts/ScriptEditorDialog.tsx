import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { api } from '../session/api';
import { errorText } from '../session/errorText';
import { LogoMark } from '../session/Logo';
import { withoutKey } from '../session/instanceKeys';
import { addJournal, getState } from '../session/store';
import type { Bot, Script, ChartScript, ScriptInput, StudyReply } from '../session/types';
import { EDITOR_HELP, EDITOR_TABS, chartInputsOf, chartKeyOf, createRunSequence, deleteScriptQuestion, errorLineOf, indentAt, isStrategySource, libraryOpenName, lineCountOf, rekeyChartScript, runButtonLabel, runSummaryText, withChartInputs, type EditorTab, type EditorScript, addChartScript } from './editorLogic';
import { draftOfferText, isUnsaved, readDraft, writeDraft, type EditorDraft } from './editorDraft';
import { InputsTab } from './InputsTab';
import { DEFAULT_SCRIPT_NAME, DEFAULT_SCRIPT_SOURCE } from './samples';
import { ExpertBotsTab } from './ExpertBotsTab';
import { StrategyTesterTab } from './StrategyTesterTab';

export interface ScriptEditorDialogProps {
  symbol: string;
  tf: string;
  onChart: readonly ChartScript[];
  setOnChart: (list: ChartScript[]) => void;
  onClose: () => void;
  initial?: EditorScript;
}

const BOTS_REFRESH_MS = 10_000;
const RUN_LIMIT = 1500;

/** The script editor: own scripts and the library, the text with its line gutter, runs, saves and the charts. */
export function ScriptEditorDialog({ symbol, tf, onChart, setOnChart, onClose, initial }: ScriptEditorDialogProps) {
  const [myScripts, setMyScripts] = useState<Script[]>([]);
  const [libraryScripts, setLibraryScripts] = useState<Script[]>([]);
  const [scriptId, setScriptId] = useState<string | null>(null);
  const [scriptName, setScriptName] = useState(DEFAULT_SCRIPT_NAME);
  const [sourceText, setSourceText] = useState(DEFAULT_SCRIPT_SOURCE);
  const [inputValues, setInputValues] = useState<Record<string, unknown>>({});
  const [runResult, setRunResult] = useState<StudyReply | null>(null);
  // The inputs of the script's last successful run: they stay through a failed run, so a bad value can be mended.
  const [shownInputs, setShownInputs] = useState<ScriptInput[]>([]);
  const [errorMessage, setErrorMessage] = useState<string | null>(null);
  const [activeTab, setActiveTab] = useState<EditorTab>('Messages');
  const [busy, setBusy] = useState(false);
  const [okMessage, setOkMessage] = useState('');
  const [editorBots, setEditorBots] = useState<Bot[]>([]);
  // Unsaved work is kept for the account the editor opened under; a kept draft is offered back first, and none
  // is written over it until the user restores or discards it.
  const [draftAccount] = useState(() => getState().session?.accountNo ?? null);
  const [draftOffer, setDraftOffer] = useState<EditorDraft | null>(() => (draftAccount === null ? null : readDraft(draftAccount)));
  const [savedCopy, setSavedCopy] = useState<{ name: string; source: string } | null>({ name: DEFAULT_SCRIPT_NAME, source: DEFAULT_SCRIPT_SOURCE });
  // Raised by openScript so the Inputs tab forgets the texts typed for the script before.
  const [openCount, setOpenCount] = useState(0);

  // Replies arrive after renders: they read the newest props and state here, and are dropped after closing.
  const latest = useRef({ onChart, setOnChart, scriptId, scriptName, sourceText, inputValues, symbol, tf });
  latest.current = { onChart, setOnChart, scriptId, scriptName, sourceText, inputValues, symbol, tf };
  const mounted = useRef(false);
  const saving = useRef(false);
  const runs = useRef(createRunSequence());
  const textArea = useRef<HTMLTextAreaElement>(null);
  const gutter = useRef<HTMLDivElement>(null);
  const pressOnBackdrop = useRef(false);

  const chartKey = chartKeyOf(scriptId, scriptName);
  const isOnChart = onChart.some((s) => s.key === chartKey);
  const errorLine = errorLineOf(errorMessage);
  const lineCount = lineCountOf(sourceText);
  const strategy = isStrategySource(sourceText);

  const reloadLists = useCallback(() => {
    api.scripts().then(
      (list) => mounted.current && setMyScripts(list),
      () => undefined, // the list keeps its last content
    );
    api.bots().then(
      (list) => mounted.current && setEditorBots(list),
      () => undefined,
    );
  }, []);

  const openScript = useCallback((script: EditorScript) => {
    const id = script.id ?? null;
    setScriptId(id);
    setScriptName(script.name);
    setSourceText(script.source);
    setSavedCopy({ name: script.name, source: script.source });
    setInputValues(chartInputsOf(latest.current.onChart, chartKeyOf(id, script.name)));
    setRunResult(null);
    setShownInputs([]);
    setErrorMessage(null);
    setOkMessage('');
    setOpenCount((n) => n + 1);
  }, []);

  useEffect(() => {
    mounted.current = true;
    reloadLists();
    api.library().then(
      (list) => mounted.current && setLibraryScripts(list),
      () => undefined, // no library: the heading stands alone
    );
    const timer = setInterval(() => {
      api.bots().then(
        (list) => mounted.current && setEditorBots(list),
        () => undefined,
      );
    }, BOTS_REFRESH_MS);
    return () => {
      mounted.current = false;
      clearInterval(timer);
    };
  }, [reloadLists]);

  // The script handed in is opened once; strict mode's second mount must not clear what the user did since.
  const unsaved = isUnsaved({ name: scriptName, source: sourceText }, savedCopy);
  useEffect(() => {
    if (draftAccount === null || draftOffer !== null) return;
    writeDraft(draftAccount, unsaved ? { ...(scriptId ? { id: scriptId } : {}), name: scriptName, source: sourceText } : null);
  }, [draftAccount, draftOffer, unsaved, scriptId, scriptName, sourceText]);

  const restoreDraft = () => {
    if (!draftOffer) return;
    openScript(draftOffer);
    // No saved copy is known to hold this text: it stays a draft until it is saved.
    setSavedCopy(null);
    setDraftOffer(null);
  };
  const discardDraft = () => {
    if (draftAccount !== null) writeDraft(draftAccount, null);
    setDraftOffer(null);
  };

  const openedInitial = useRef(false);
  useEffect(() => {
    if (openedInitial.current) return;
    openedInitial.current = true;
    if (initial && initial.source !== '') openScript(initial);
  }, [initial, openScript]);

  const runCurrent = async (inputs: Record<string, unknown> = latest.current.inputValues): Promise<StudyReply | undefined> => {
    const { sourceText: source, symbol: runSymbol, tf: runTf } = latest.current;
    const seq = runs.current.next();
    setBusy(true);
    setErrorMessage(null);
    try {
      const result = await api.runScript({ source, symbol: runSymbol, tf: runTf, limit: RUN_LIMIT, inputs });
      // A reply to an older run, or one after closing, changes nothing.
      if (!mounted.current || !runs.current.isLatest(seq)) return undefined;
      setRunResult(result);
      setShownInputs(result.inputs);
      setActiveTab(result.kind === 'strategy' ? 'Strategy Tester' : 'Messages');
      return result;
    } catch (err) {
      if (!mounted.current || !runs.current.isLatest(seq)) return undefined;
      setErrorMessage(errorText(err));
      setRunResult(null);
      setActiveTab('Messages');
      return undefined;
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  const saveCurrent = async (): Promise<string | undefined> => {
    if (saving.current) return undefined; // one save at a time: a second Ctrl+S would store a duplicate
    saving.current = true;
    const { scriptId: id, scriptName: name, sourceText: source } = latest.current;
    const trimmed = name.trim();
    const oldKey = chartKeyOf(id, name);
    setBusy(true);
    setErrorMessage(null);
    try {
      const reply = await api.saveScript({ ...(id ? { id } : {}), name: trimmed, source });
      const newId = reply.id;
      // A Ctrl+S pressed before the next render must update this script, not store a second one.
      latest.current = { ...latest.current, scriptId: newId };
      // The chart entry of this script follows it to its id, so the charts do not run it twice.
      const rekeyed = rekeyChartScript(latest.current.onChart, oldKey, newId);
      if (rekeyed !== latest.current.onChart) latest.current.setOnChart([...rekeyed]);
      addJournal(`script "${trimmed}" saved`);
      if (!mounted.current) return newId;
      setScriptId(newId);
      setSavedCopy({ name, source });
      setOkMessage(`Saved "${trimmed}"`);
      reloadLists();
      return newId;
    } catch (err) {
      if (mounted.current) {
        setErrorMessage(errorText(err));
        setActiveTab('Messages');
      }
      return undefined;
    } finally {
      saving.current = false;
      if (mounted.current) setBusy(false);
    }
  };

  const addToChart = async () => {
    const result = await runCurrent(latest.current.inputValues);
    if (!result) return;
    const { scriptId: id, scriptName: name, sourceText: source, inputValues: inputs, onChart: list, symbol: s, tf: t } = latest.current;
    const key = chartKeyOf(id, name);
    latest.current.setOnChart(addChartScript(list, { key, name: name.trim(), source, inputs }));
    setOkMessage(`"${name.trim()}" is on the ${s},${t} chart`);
  };

  const removeFromChart = () => {
    latest.current.setOnChart(withoutKey(latest.current.onChart, chartKey));
  };

  const deleteCurrent = async () => {
    const id = scriptId;
    if (!id) return;
    if (!window.confirm(deleteScriptQuestion(scriptName))) return;
    setErrorMessage(null);
    try {
      await api.deleteScript(id);
    } catch (err) {
      // A refused delete changes nothing: the script stays in the editor and on the charts.
      if (mounted.current) {
        setErrorMessage(errorText(err));
        setActiveTab('Messages');
      }
      return;
    }
    latest.current.setOnChart(withoutKey(latest.current.onChart, id));
    if (!mounted.current) return;
    openScript({ name: DEFAULT_SCRIPT_NAME, source: DEFAULT_SCRIPT_SOURCE });
    reloadLists();
  };

  const setInput = (title: string, value: unknown) => setInputValues((values) => ({ ...values, [title]: value }));

  const applyInputs = async () => {
    const { inputValues: inputs, scriptId: id, scriptName: name } = latest.current;
    const key = chartKeyOf(id, name);
    const wasOnChart = latest.current.onChart.some((s) => s.key === key);
    await runCurrent(inputs);
    // The charts take the new values whether the run succeeded or not; they report their own failures.
    if (wasOnChart) latest.current.setOnChart([...withChartInputs(latest.current.onChart, key, inputs)]);
  };

  const onEditorKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Tab') {
      e.preventDefault();
      const area = e.currentTarget;
      const { text, caret } = indentAt(area.value, area.selectionStart, area.selectionEnd);
      setSourceText(text);
      requestAnimationFrame(() => {
        if (textArea.current) textArea.current.selectionStart = textArea.current.selectionEnd = caret;
      });
    } else if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 's') {
      e.preventDefault();
      void saveCurrent();
    } else if (e.key === 'F5') {
      e.preventDefault();
      void runCurrent();
    }
  };

  // Only a press that started on the backdrop closes: a selection dragged out of the editor keeps the text.
  const backdropDown = (e: MouseEvent<HTMLDivElement>) => {
    pressOnBackdrop.current = e.target === e.currentTarget;
  };
  const backdropClick = (e: MouseEvent<HTMLDivElement>) => {
    if (pressOnBackdrop.current && e.target === e.currentTarget) onClose();
    pressOnBackdrop.current = false;
  };

  const activeBots = editorBots.filter((b) => b.active).length;

  return (
    <div className="modal-bg" onMouseDown={backdropDown} onClick={backdropClick}>
      <div className="dialog pine" role="dialog" aria-modal="true">
        <div className="dialog-title">
          <span>
            <LogoMark /> Script Editor — Pine Script
          </span>
          <span className="x" role="button" aria-label="Close" onClick={onClose}>
            ×
          </span>
        </div>
        <div className="pine-body">
          <div className="pine-list">
            <h4>My scripts</h4>
            {myScripts.map((s) => (
              <div key={s.id} className={s.id === scriptId ? 'on' : undefined} title={s.kind} onClick={() => openScript({ id: s.id, name: s.name, source: s.source })}>
                <i>{s.kind === 'strategy' ? '⚙' : '∿'}</i> {s.name}
              </div>
            ))}
            {myScripts.length === 0 && <small>No saved scripts yet</small>}
            <h4>Library</h4>
            {libraryScripts.map((s, i) => (
              <div key={`${i}-${s.name}`} title={s.kind} onClick={() => openScript({ name: libraryOpenName(s.name), source: s.source })}>
                <i>{s.kind === 'strategy' ? '⚙' : '∿'}</i> {s.name}
              </div>
            ))}
            <button type="button" className="ct-btn" onClick={() => openScript({ name: DEFAULT_SCRIPT_NAME, source: DEFAULT_SCRIPT_SOURCE })}>
              + New script
            </button>
          </div>
          <div className="pine-main">
            {draftOffer && (
              <div className="ct-row pine-draft">
                <span>{draftOfferText(draftOffer)}</span>
                <button type="button" className="ct-btn primary" onClick={restoreDraft}>
                  Restore
                </button>
                <button type="button" className="ct-btn" onClick={discardDraft}>
                  Discard
                </button>
              </div>
            )}
            <div className="pine-bar">
              <input aria-label="Script name" value={scriptName} maxLength={60} onChange={(e) => setScriptName(e.target.value)} />
              <button type="button" className="ct-btn" title="Ctrl+S" disabled={busy} onClick={() => void saveCurrent()}>
                Save
              </button>
              <button type="button" className="ct-btn" title="F5" disabled={busy} onClick={() => void runCurrent()}>
                {runButtonLabel(busy, strategy)}
              </button>
              {isOnChart ? (
                <button type="button" className="ct-btn" onClick={removeFromChart}>
                  Remove from chart
                </button>
              ) : (
                <button type="button" className="ct-btn primary" disabled={busy} onClick={() => void addToChart()}>
                  Add to chart
                </button>
              )}
              {scriptId && (
                <button type="button" className="ct-btn" onClick={() => void deleteCurrent()}>
                  Delete
                </button>
              )}
              <span className="pine-ctx muted">
                {symbol}, {tf}
              </span>
            </div>
            <div className="pine-editor">
              <div className="pine-gutter" ref={gutter}>
                {Array.from({ length: lineCount }, (_, i) => (
                  <div key={i} className={i + 1 === errorLine ? 'err' : undefined}>
                    {i + 1}
                  </div>
                ))}
              </div>
              <textarea
                ref={textArea}
                aria-label="Script source"
                spellCheck={false}
                value={sourceText}
                onChange={(e) => setSourceText(e.target.value)}
                onKeyDown={onEditorKey}
                onScroll={(e) => {
                  if (gutter.current) gutter.current.scrollTop = e.currentTarget.scrollTop;
                }}
              />
            </div>
            <div className="ct-tabs">
              {EDITOR_TABS.map((tab) => (
                <span key={tab} className={tab === activeTab ? 'on' : undefined} onClick={() => setActiveTab(tab)}>
                  {tab}
                  {tab === 'Bots' && editorBots.length > 0 ? ` (${activeBots}/${editorBots.length})` : ''}
                </span>
              ))}
            </div>
            <div className="pine-out">
              {activeTab === 'Messages' && (
                <>
                  {errorMessage !== null && <div className="error">✕ {errorMessage}</div>}
                  {okMessage !== '' && errorMessage === null && <div className="ct-ok">{okMessage}</div>}
                  {runResult && errorMessage === null && <div className="ct-ok">{runSummaryText(runResult, symbol, tf)}</div>}
                  {(runResult?.warnings ?? []).map((w, i) => (
                    <div key={i} className="pine-warn">
                      ⚠ {w}
                    </div>
                  ))}
                  {errorMessage === null && !runResult && okMessage === '' && <div className="muted">{EDITOR_HELP}</div>}
                </>
              )}
              {activeTab === 'Strategy Tester' && <StrategyTesterTab result={runResult} symbol={symbol} tf={tf} />}
              {activeTab === 'Inputs' && <InputsTab key={openCount} inputs={shownInputs} values={inputValues} setInput={setInput} onApply={() => void applyInputs()} />}
              {/* Mounted on every tab (it draws only on its own), so its lots, open log and a start under way stay. */}
              <ExpertBotsTab
                shown={activeTab === 'Bots'}
                bots={editorBots}
                isStrategy={strategy}
                scriptId={scriptId}
                name={scriptName}
                source={sourceText}
                stored={myScripts}
                symbol={symbol}
                tf={tf}
                inputs={inputValues}
                busy={busy}
                save={saveCurrent}
                reloadLists={reloadLists}
                onStarted={(message) => {
                  setOkMessage(message);
                  setActiveTab('Bots');
                }}
                onError={(message, showMessages) => {
                  setErrorMessage(message);
                  if (showMessages) setActiveTab('Messages');
                }}
              />
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}
