// The places where panels, tabs, the chart view and dialogs of other parts of the terminal are mounted, with
// the props the terminal window hands them. Until a part is built its place is an empty frame carrying the
// slot's class, so the layout, the menus and the shortcuts that open it already work; building the part means
// replacing its placeholder here by the real component.

import { useEffect, useRef, type CSSProperties, type DragEvent } from 'react';
import type { ChartConfig, Timeframe } from '../chart/constants';
import type { Params } from '../indicators/types';
import { ModalDialog } from '../session/ModalDialog';
import type { SavedAccount } from '../session/types';
import type { ChartScript, EditorScript, IndicatorInstance } from './chartSettings';

export type { EditorScript };
import { NAV_DRAG_TYPE, type NavigatorItem } from './navigatorDrag';
import type { DrawingTool } from './toolbar';
import { TOOLBOX_TABS, type ToolboxRequest } from './toolboxTabs';


export interface MarketWatchProps {
  onOrder: (symbol: string) => void;
  onClose: () => void;
}

export function MarketWatch({ onClose }: MarketWatchProps) {
  return (
    <div className="panel mw-panel">
      <div className="panel-title">
        Market Watch
        <span className="x" title="Close (Ctrl+M)" onClick={onClose}>
          ×
        </span>
      </div>
    </div>
  );
}

export interface NavigatorProps {
  ver: number;
  onAction: (item: NavigatorItem) => void;
  onClose: () => void;
  onAccount: (account: SavedAccount | string) => void;
}

export function Navigator({ onClose }: NavigatorProps) {
  return (
    <div className="panel nav">
      <div className="panel-title">
        Navigator
        <span className="x" title="Close (Ctrl+N)" onClick={onClose}>
          ×
        </span>
      </div>
      <div className="tree" />
    </div>
  );
}

export interface ToolboxProps {
  show: ToolboxRequest | null;
  style: CSSProperties;
  onClose: () => void;
  openExternal: (url: string) => Promise<void>;
  onOpenCode: (script: EditorScript) => void;
}

export function Toolbox({ show, style, onClose }: ToolboxProps) {
  return (
    <div className="toolbox" style={style} data-request={show?.tab}>
      <div className="toolbox-body" />
      <div className="tabs bottom">
        <span className="tb-x" title="Close Toolbox (Ctrl+T)" onClick={onClose}>
          ×
        </span>
        {TOOLBOX_TABS.map((tab) => (
          <span key={tab} className={tab === (show?.tab ?? 'Trade') ? 'on' : undefined}>
            {tab}
          </span>
        ))}
      </div>
    </div>
  );
}

export interface ChartViewProps {
  symbol: string;
  tf: Timeframe;
  active: boolean;
  onOrder: (side: 'BUY' | 'SELL', lots: number) => void;
  scripts: readonly ChartScript[];
  onScriptError: (name: string, message: string) => void;
  indicators: readonly IndicatorInstance[];
  cfg: ChartConfig;
  setCfg: (cfg: ChartConfig) => void;
  tool: DrawingTool;
  setTool: (tool: DrawingTool) => void;
  setTf: (tf: Timeframe) => void;
  onIndicatorsList: () => void;
  onDropItem: (text: string) => void;
  onProperties: () => void;
}

/** The chart's frame: its canvas painted in the chart background, the symbol and timeframe, and Navigator drops. */
export function ChartView({ symbol, tf, cfg, tool, onDropItem }: ChartViewProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const bg = cfg.colors.bg;
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const paint = () => {
      const ratio = window.devicePixelRatio || 1;
      canvas.width = Math.max(1, Math.round(canvas.clientWidth * ratio));
      canvas.height = Math.max(1, Math.round(canvas.clientHeight * ratio));
      const ctx = canvas.getContext('2d');
      if (!ctx) return;
      ctx.fillStyle = bg;
      ctx.fillRect(0, 0, canvas.width, canvas.height);
    };
    paint();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(paint) : null;
    observer?.observe(canvas);
    return () => observer?.disconnect();
  }, [bg]);
  const acceptDrag = (e: DragEvent) => {
    if (e.dataTransfer.types.includes(NAV_DRAG_TYPE)) {
      e.preventDefault();
      e.dataTransfer.dropEffect = 'copy';
    }
  };
  return (
    <div
      className="chart"
      onDragOver={acceptDrag}
      onDrop={(e) => {
        const text = e.dataTransfer.getData(NAV_DRAG_TYPE);
        if (!text) return;
        e.preventDefault();
        onDropItem(text);
      }}
    >
      <div className={`chart-canvas tool-${tool}`}>
        <canvas ref={canvasRef} />
      </div>
      <div className="chart-head">{`${symbol},${tf}`}</div>
    </div>
  );
}

/** A dialog's place until the dialog is built: its frame and title, closable like the real one. */
function DialogFrame({ title, slot, width = 480, onClose }: { title: string; slot: string; width?: number; onClose: () => void }) {
  return (
    <ModalDialog title={title} width={width} onClose={onClose}>
      <div className="dialog-slot" data-slot={slot} />
    </ModalDialog>
  );
}

export function ChartPropertiesDialog({ onClose }: { cfg: ChartConfig; setCfg: (cfg: ChartConfig) => void; onClose: () => void }) {
  return <DialogFrame title="Chart Properties" slot="chart-properties" width={520} onClose={onClose} />;
}

export function OrderDialog({ symbol, onClose }: { symbol: string; onClose: () => void }) {
  return <DialogFrame title={`Order — ${symbol}`} slot="order" onClose={onClose} />;
}

export function CopyTradingDialog({ onClose }: { onClose: () => void }) {
  return <DialogFrame title="Copy Trading" slot="copy-trading" width={860} onClose={onClose} />;
}

export interface ScriptEditorDialogProps {
  symbol: string;
  tf: Timeframe;
  onChart: readonly ChartScript[];
  setOnChart: (list: ChartScript[]) => void;
  initial?: EditorScript;
  onClose: () => void;
}

export function ScriptEditorDialog({ initial, onClose }: ScriptEditorDialogProps) {
  return <DialogFrame title={initial ? `Script Editor — ${initial.name}` : 'Script Editor'} slot="script-editor" width={1100} onClose={onClose} />;
}

export interface IndicatorParamsDialogProps {
  ind: IndicatorInstance | { id: string };
  onOk: (params: Params) => void;
  onRemove?: () => void;
  onClose: () => void;
}

export function IndicatorParamsDialog({ ind, onClose }: IndicatorParamsDialogProps) {
  return <DialogFrame title={`Indicator — ${ind.id}`} slot="indicator-params" width={420} onClose={onClose} />;
}

export interface IndicatorListDialogProps {
  symbol: string;
  tf: Timeframe;
  indicators: readonly IndicatorInstance[];
  scripts: readonly ChartScript[];
  onEdit: (ind: IndicatorInstance) => void;
  onRemove: (key: string) => void;
  onEditScript: (script: ChartScript) => void;
  onRemoveScript: (key: string) => void;
  onClose: () => void;
}

export function IndicatorListDialog({ symbol, tf, onClose }: IndicatorListDialogProps) {
  return <DialogFrame title={`Indicators on ${symbol},${tf}`} slot="indicator-list" onClose={onClose} />;
}

export interface ExpertDialogProps {
  ea: NavigatorItem;
  symbol: string;
  tf: Timeframe;
  onStarted: () => void;
  onTester: () => void;
  onClose: () => void;
}

export function ExpertDialog({ ea, onClose }: ExpertDialogProps) {
  return <DialogFrame title={`Expert Advisor — ${ea.name ?? ''}`} slot="expert" width={460} onClose={onClose} />;
}

export function TradeScriptDialog({ id, onClose }: { id: string; symbol: string; onClose: () => void }) {
  return <DialogFrame title={`Script — ${id}`} slot="trade-script" width={440} onClose={onClose} />;
}
