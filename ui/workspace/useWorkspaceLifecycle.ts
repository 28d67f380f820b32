import { useEffect, useRef } from 'react';
import { getState, selectSymbol } from '../session/store';
import { isTextField } from '../session/textField';
import { useStore } from '../session/useStore';
import { commandActions } from './commandActions';
import { command, isEnabled } from './commands';
import { fullScreenAfterDocumentChange, matchShortcut } from './keyboard';
import { commandState } from './useCommandState';
import { activeChartWindow, followSelection, setFullScreenFlag } from './writers';
import { getWorkspace } from './workspace';

/**
 * What the terminal window does for as long as it is open: the selected symbol and the chart windows follow each other; the
 * document's full screen and the keyboard shortcuts are listened to.
 */
export function useWorkspaceLifecycle(): void {
  // At opening the stored active window stays in front: the selected symbol follows it.
  useEffect(() => {
    const symbol = activeChartWindow()?.symbol;
    if (symbol !== undefined && getState().selected !== symbol) selectSymbol(symbol);
  }, []);

  // Later selections bring up a window showing the symbol, or open one. The selection held at opening is not acted on.
  const selected = useStore((s) => s.selected);
  const handledSelection = useRef(selected);
  useEffect(() => {
    if (selected === handledSelection.current) return;
    handledSelection.current = selected;
    followSelection(selected);
  }, [selected]);

  useEffect(() => {
    const onChange = () => setFullScreenFlag(fullScreenAfterDocumentChange(getWorkspace().fullScreen, !!document.fullscreenElement));
    document.addEventListener('fullscreenchange', onChange);
    return () => document.removeEventListener('fullscreenchange', onChange);
  }, []);

  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      const target = e.target instanceof Element ? e.target : null;
      const press = { key: e.key, ctrlKey: e.ctrlKey, altKey: e.altKey, inField: isTextField(target) };
      const row = matchShortcut(press, getWorkspace().fullScreen);
      if (!row) return;
      const { theme, session } = getState();
      if (!isEnabled(row.action, commandState(getWorkspace(), theme, session))) return;
      if (row.preventDefault) e.preventDefault();
      command(row.action).run(commandActions);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);
}
