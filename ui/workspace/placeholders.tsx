// Stand-ins for the panels, the chart view and the dialogs of parts of the terminal not built yet: each is an
// empty frame carrying its place's class, so the layout, the menus and the shortcuts that open it already work.
// Building the part means pointing its row in places.tsx, dialogs.tsx or toolboxTabViews.tsx at the real one.

import { useEffect, useRef, type DragEvent } from 'react';
import { chartNotice, zoomKey } from '../chart/constants';
import { ModalDialog } from '../session/ModalDialog';
import { NAV_DRAG_TYPE } from './navigatorDrag';
import type {
  ChartPropertiesDialogProps,
  ChartViewProps,
  CopyTradingDialogProps,
  ExpertDialogProps,
  IndicatorListDialogProps,
  IndicatorParamsDialogProps,
  MarketWatchProps,
  NavigatorProps,
  OrderDialogProps,
  ScriptEditorDialogProps,
  TradeScriptDialogProps,
} from './placeProps';
import { useChartHandle } from './useChartHandle';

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

/** The chart's frame: its canvas painted in the chart background, the symbol and timeframe, and Navigator drops. */
export function ChartView({ symbol, tf, cfg, tool, onDropItem }: ChartViewProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  useChartHandle({
    zoom: zoomKey,
    notice: chartNotice,
    picture: () => canvasRef.current?.toDataURL('image/png') ?? null,
  });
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

export function ChartPropertiesDialog({ onClose }: ChartPropertiesDialogProps) {
  return <DialogFrame title="Chart Properties" slot="chart-properties" width={520} onClose={onClose} />;
}

export function OrderDialog({ symbol, onClose }: OrderDialogProps) {
  return <DialogFrame title={`Order — ${symbol}`} slot="order" onClose={onClose} />;
}

export function CopyTradingDialog({ onClose }: CopyTradingDialogProps) {
  return <DialogFrame title="Copy Trading" slot="copy-trading" width={860} onClose={onClose} />;
}

export function ScriptEditorDialog({ initial, onClose }: ScriptEditorDialogProps) {
  return <DialogFrame title={initial ? `Script Editor — ${initial.name}` : 'Script Editor'} slot="script-editor" width={1100} onClose={onClose} />;
}

export function IndicatorParamsDialog({ ind, onClose }: IndicatorParamsDialogProps) {
  return <DialogFrame title={`Indicator — ${ind.id}`} slot="indicator-params" width={420} onClose={onClose} />;
}

export function IndicatorListDialog({ symbol, tf, onClose }: IndicatorListDialogProps) {
  return <DialogFrame title={`Indicators on ${symbol},${tf}`} slot="indicator-list" onClose={onClose} />;
}

export function ExpertDialog({ ea, onClose }: ExpertDialogProps) {
  return <DialogFrame title={`Expert Advisor — ${ea.name ?? ''}`} slot="expert" width={460} onClose={onClose} />;
}

export function TradeScriptDialog({ id, onClose }: TradeScriptDialogProps) {
  return <DialogFrame title={`Script — ${id}`} slot="trade-script" width={440} onClose={onClose} />;
}
