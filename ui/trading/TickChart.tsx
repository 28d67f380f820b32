import { useEffect, useRef } from 'react';
import { priceDigits } from '../session/orders';
import { ownValue } from '../session/ownValue';
import type { TickPoint } from '../session/types';
import { useStore } from '../session/useStore';
import { drawTickChart } from './tickChartDrawing';

const NO_POINTS: readonly TickPoint[] = [];

/** Bid and ask of the selected symbol's recent ticks; redrawn with each new point or a change of symbol. */
export function TickChart() {
  const symbol = useStore((s) => s.selected);
  const history = useStore((s) => ownValue(s.tickHist, s.selected)) ?? NO_POINTS;
  const boxRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const box = boxRef.current;
    const canvas = canvasRef.current;
    if (!box || !canvas) return;
    const width = box.clientWidth;
    const height = box.clientHeight;
    const ratio = window.devicePixelRatio || 1;
    // Setting the backing size also resets every drawing state left from the last redraw.
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    const ctx = canvas.getContext('2d');
    if (!ctx) return;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    const isDark = document.documentElement.dataset.theme === 'dark';
    drawTickChart(ctx, width, height, history, priceDigits(symbol), isDark);
  }, [symbol, history]);

  return (
    <div className="mw-ticks" ref={boxRef}>
      <div className="mw-ticks-title">{`${symbol} ticks (${history.length})`}</div>
      <canvas ref={canvasRef} />
    </div>
  );
}
