// Test support: a canvas context that records what is drawn, as readable lines of text.

export interface Recording {
  ctx: CanvasRenderingContext2D;
  /** One line per stroked subpath, text and filled rectangle, in the order they reach the canvas. */
  ops: string[];
  /** How many times stroke was called. */
  strokes: () => number;
}

/** Lines like "line 0,10.5-100,10.5 #ff5252 w1 dash-" and "text 1.08000 @40,7 #ff5252 11px Segoe UI, Arial". */
export function recordingContext(): Recording {
  const ops: string[] = [];
  let path: string[][] = [];
  let strokes = 0;
  let dash: number[] = [];
  const r = (v: number) => String(Math.round(v * 100) / 100);
  const state = { strokeStyle: '', fillStyle: '', lineWidth: 1, font: '11px Segoe UI, Arial' };
  const ctx = {
    ...state,
    beginPath: () => {
      path = [];
    },
    moveTo: (x: number, y: number) => path.push([`${r(x)},${r(y)}`]),
    lineTo: (x: number, y: number) => path[path.length - 1]?.push(`${r(x)},${r(y)}`),
    stroke() {
      strokes++;
      for (const sub of path)
        ops.push(`line ${sub.join('-')} ${this.strokeStyle} w${this.lineWidth} dash${dash.length ? dash.join('/') : '-'}`);
    },
    setLineDash: (d: number[]) => {
      dash = d;
    },
    fillText(text: string, x: number, y: number) {
      ops.push(`text ${text} @${r(x)},${r(y)} ${this.fillStyle} ${this.font}`);
    },
    fillRect(x: number, y: number, w: number, h: number) {
      ops.push(`rect ${r(x)},${r(y)} ${r(w)}x${r(h)} ${this.fillStyle}`);
    },
    save: () => undefined,
    restore: () => undefined,
  };
  return { ctx: ctx as unknown as CanvasRenderingContext2D, ops, strokes: () => strokes };
}
