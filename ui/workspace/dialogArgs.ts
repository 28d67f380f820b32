// What each of the terminal window's dialogs is opened with. dialogs.tsx shows them; writers.ts opens and closes
// them and the workspace state keeps the open ones, so the kinds are named here, apart from the components.

import type { IndicatorInstance } from '../indicators/types';
import type { EditorScript } from '../scripts/editorLogic';
import type { NavigatorItem } from '../session/navigatorDrag';

/** The args of a dialog opened with nothing: `openDialog('copyTrading', {})`. */
export type NoArgs = Record<string, never>;

/** Dialog kind -> what it is opened with. */
export interface DialogArgs {
  chartProperties: NoArgs;
  order: { symbol: string };
  copyTrading: NoArgs;
  scriptEditor: { initial?: EditorScript };
  ind: { ind: IndicatorInstance | { id: string } };
  list: NoArgs;
  ea: { ea: NavigatorItem };
  /** A new prefill mounts a fresh login dialog. */
  login: { prefill: string };
  changePassword: NoArgs;
  script: { id: string };
}

export type DialogKind = keyof DialogArgs;
