// The terminal window's dialogs as one table: dialog kind -> the component that shows it, given what it was
// opened with (`args`) and `close`. The table's order is the stacking order, a later dialog lying above an
// earlier one. `openDialog(kind, args)` and `closeDialog(kind)` (writers.ts) open and close them.

import type { ComponentType } from 'react';
import { ChartPropertiesDialog } from '../chart/ChartPropertiesDialog';
import { CopyTradingDialog } from '../copytrading/CopyTradingDialog';
import { IndicatorListDialog } from '../indicators/IndicatorListDialog';
import { IndicatorParamsDialog } from '../indicators/IndicatorParamsDialog';
import type { Params } from '../indicators/types';
import { ExpertDialog } from '../scripts/ExpertDialog';
import { ScriptEditorDialog } from '../scripts/ScriptEditorDialog';
import { editorScriptOf } from '../scripts/editorLogic';
import { ChangePasswordDialog } from '../session/ChangePasswordDialog';
import { ErrorBoundary } from '../session/ErrorBoundary';
import { LoginDialog } from '../session/LoginDialog';
import { useStore } from '../session/useStore';
import { OrderDialog } from '../trading/OrderDialog';
import { TradeScriptDialog } from '../trading/TradeScriptDialog';
import { activeTimeframeOf } from './chartWindows';
import type { DialogArgs, DialogKind, NoArgs } from './dialogArgs';
import { editorScriptOfItem } from './navigatorAction';
import {
  applyIndicator,
  closeDialog,
  openDialog,
  openScriptEditor,
  refreshNavigator,
  removeChartScript,
  removeIndicator,
  requestToolboxTab,
  setCfg,
  setChartScripts,
} from './writers';
import { useWorkspace } from './useWorkspace';

export interface DialogProps<A> {
  /** What the dialog was opened with. */
  args: A;
  close: () => void;
}

export interface DialogRow<A> {
  Component: ComponentType<DialogProps<A>>;
  /** The dialog as the user knows it, for the message shown when it fails. */
  title: string;
  /** Drawn inside the centre column, over the charts, instead of after the status bar. */
  inCenter?: boolean;
}

const dialog = <A,>(title: string, Component: ComponentType<DialogProps<A>>, inCenter = false): DialogRow<A> => ({
  Component,
  title,
  inCenter,
});

const useSelected = () => useStore((s) => s.selected);
const useActiveTf = () => useWorkspace((w) => activeTimeframeOf(w.wins, w.activeId));

function ChartPropertiesHost({ close }: DialogProps<NoArgs>) {
  const cfg = useWorkspace((w) => w.cfg);
  return <ChartPropertiesDialog cfg={cfg} setCfg={setCfg} onClose={close} />;
}

function ScriptEditorHost({ args, close }: DialogProps<DialogArgs['scriptEditor']>) {
  const chartScripts = useWorkspace((w) => w.chartScripts);
  return (
    <ScriptEditorDialog
      symbol={useSelected()}
      tf={useActiveTf()}
      onChart={chartScripts}
      setOnChart={setChartScripts}
      initial={args.initial}
      onClose={() => {
        close();
        refreshNavigator();
      }}
    />
  );
}

function IndicatorParamsHost({ args: { ind }, close }: DialogProps<DialogArgs['ind']>) {
  const onRemove =
    'key' in ind
      ? () => {
          removeIndicator(ind.key);
          close();
        }
      : undefined;
  const onOk = (params: Params) => {
    applyIndicator(ind, params);
    close();
  };
  return <IndicatorParamsDialog ind={ind} onOk={onOk} onRemove={onRemove} onClose={close} />;
}

function IndicatorListHost({ close }: DialogProps<NoArgs>) {
  const indicators = useWorkspace((w) => w.indicators);
  const scripts = useWorkspace((w) => w.chartScripts);
  return (
    <IndicatorListDialog
      symbol={useSelected()}
      tf={useActiveTf()}
      indicators={indicators}
      scripts={scripts}
      onEdit={(ind) => openDialog('ind', { ind })}
      onRemove={removeIndicator}
      onEditScript={(script) => {
        close();
        openScriptEditor(editorScriptOf(script));
      }}
      onRemoveScript={removeChartScript}
      onClose={close}
    />
  );
}

function ExpertHost({ args: { ea }, close }: DialogProps<DialogArgs['ea']>) {
  return (
    <ExpertDialog
      ea={ea}
      symbol={useSelected()}
      tf={useActiveTf()}
      onStarted={() => {
        close();
        refreshNavigator();
        requestToolboxTab('Experts');
      }}
      onTester={() => {
        close();
        openScriptEditor(editorScriptOfItem(ea));
      }}
      onClose={close}
    />
  );
}

function TradeScriptHost({ args, close }: DialogProps<DialogArgs['script']>) {
  return <TradeScriptDialog id={args.id} symbol={useSelected()} onClose={close} />;
}

export const DIALOGS: { readonly [K in DialogKind]: DialogRow<DialogArgs[K]> } = {
  chartProperties: dialog('Chart properties', ChartPropertiesHost, true),
  order: dialog<DialogArgs['order']>('Order', ({ args, close }) => <OrderDialog symbol={args.symbol} onClose={close} />),
  copyTrading: dialog<NoArgs>('Copy Trading', ({ close }) => <CopyTradingDialog onClose={close} />),
  scriptEditor: dialog('Script Editor', ScriptEditorHost),
  // The next four share one place: opening one closes the others (SLOT_DIALOGS in writers.ts).
  ind: dialog('Indicator', IndicatorParamsHost),
  list: dialog('Indicators', IndicatorListHost),
  ea: dialog('Expert Advisor', ExpertHost),
  // A new prefill mounts a fresh login dialog.
  login: dialog<DialogArgs['login']>('Login', ({ args, close }) => (
    <LoginDialog key={args.prefill} prefill={args.prefill || undefined} onDone={close} />
  )),
  changePassword: dialog<NoArgs>('Password', ({ close }) => <ChangePasswordDialog onClose={close} />),
  script: dialog('Trade script', TradeScriptHost),
};

const DIALOG_KINDS = Object.keys(DIALOGS) as DialogKind[];

/** The open dialogs of one of the two places, in the table's order. */
export function OpenDialogs({ inCenter }: { inCenter: boolean }) {
  const open = useWorkspace((w) => w.dialogs);
  return DIALOG_KINDS.map((kind) => {
    const row = DIALOGS[kind] as DialogRow<unknown>;
    if (!(kind in open) || (row.inCenter ?? false) !== inCenter) return null;
    const close = () => closeDialog(kind);
    // A fault in one dialog shows in its place, with a way to close it; the terminal behind goes on working.
    return (
      <ErrorBoundary key={kind} name={row.title} onClose={close}>
        <row.Component args={open[kind]} close={close} />
      </ErrorBoundary>
    );
  });
}
