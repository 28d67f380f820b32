// The command table's actions as the terminal window runs them: the workspace writers, the session, full
// screen and the active chart window's handle.

import { logout } from '../session/session';
import { addJournal, setTheme } from '../session/store';
import { chartHandle } from '../chart/chartHandles';
import { chartPictureFileName } from './chartPicture';
import type { CommandActions } from './commands';
import { leaveFullScreen, toggleFullScreen } from './fullScreen';
import { pictureSavedLine } from './journalLines';
import {
  activateChartWindow,
  activeChartWindow,
  activeTimeframe,
  openDialog,
  openOrder,
  openScriptEditor,
  pickTool,
  removeChartScript,
  requestToolboxTab,
  resetLayout,
  setActiveTimeframe,
  setChartType,
  setNewChartOpen,
  setPanels,
  setTileMode,
  setTool,
  toggleCfg,
  toggleLayout,
  toggleSound,
  toggleTileMode,
} from './writers';
import { getWorkspace } from './workspace';

/** The active chart's handle, when its chart view is on screen. */
function activeChartHandle() {
  const win = activeChartWindow();
  return win ? chartHandle(win.id) : undefined;
}

/** Downloads the active chart's picture and tells the journal. */
function saveChartPicture(): void {
  const handle = activeChartHandle();
  if (!handle) return;
  // Named for the chart and the moment of the command, whenever the picture comes.
  const fileName = chartPictureFileName(activeChartWindow()?.symbol, activeTimeframe(), new Date());
  void handle.picture().then((url) => {
    if (!url) return;
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    link.click();
    addJournal(pictureSavedLine(fileName));
  });
}

export const commandActions: CommandActions = {
  openNewChartList: () => setNewChartOpen(true),
  toggleNewChartList: () => setNewChartOpen(!getWorkspace().newChartOpen),
  openLogin: () => openDialog('login', { prefill: '' }),
  openOrder: () => openOrder(),
  openChangePassword: () => openDialog('changePassword', {}),
  logout,
  setTheme,
  toggleLayout,
  setPanels,
  resetLayout,
  toggleFullScreen,
  leaveFullScreen,
  requestToolboxTab,
  openIndicatorList: () => openDialog('list', {}),
  openNewIndicator: (id) => openDialog('ind', { ind: { id } }),
  openScriptEditor: () => openScriptEditor(),
  setTool,
  pickTool,
  removeChartScript,
  setChartType,
  toggleCfg,
  openChartProperties: () => openDialog('chartProperties', {}),
  zoom: (factor) => activeChartHandle()?.zoom(factor),
  setTimeframe: setActiveTimeframe,
  openCopyTrading: () => openDialog('copyTrading', {}),
  toggleSound,
  setTileMode,
  toggleTile: toggleTileMode,
  activateWindow: activateChartWindow,
  saveChartPicture,
};
