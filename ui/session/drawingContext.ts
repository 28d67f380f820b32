// What the charts' drawing code (the chart, its pointer layer, its objects and the studies drawn on it) uses of a
// canvas's 2D context, and no more. A canvas's context is one as it is; the chart's recorder, which writes the
// calls down for the painter worker to play, makes every member, so a member the drawing code starts to use
// fails to compile there until the recorder can record it.

import type { TextMeasures } from './canvasText';

export interface DrawingContext {
  font: string;
  // Set to colour texts only: a gradient or a pattern cannot go to the worker.
  get fillStyle(): string | CanvasGradient | CanvasPattern;
  set fillStyle(value: string);
  get strokeStyle(): string | CanvasGradient | CanvasPattern;
  set strokeStyle(value: string);
  lineWidth: number;
  globalAlpha: number;
  textAlign: CanvasTextAlign;
  // Read with the text settings a measure depends on; the drawing code never sets them.
  readonly textBaseline: CanvasTextBaseline;
  readonly direction: CanvasDirection;

  save(): void;
  restore(): void;
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void;
  getTransform(): { a: number; b: number; c: number; d: number; e: number; f: number };
  setLineDash(segments: number[]): void;
  measureText(text: string): TextMeasures;

  beginPath(): void;
  closePath(): void;
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  rect(x: number, y: number, w: number, h: number): void;
  arc(x: number, y: number, radius: number, startAngle: number, endAngle: number, counterclockwise?: boolean): void;
  fill(): void;
  stroke(): void;
  clip(): void;
  fillRect(x: number, y: number, w: number, h: number): void;
  strokeRect(x: number, y: number, w: number, h: number): void;
  clearRect(x: number, y: number, w: number, h: number): void;
  fillText(text: string, x: number, y: number, maxWidth?: number): void;
  drawImage(image: CanvasImageSource, x: number, y: number): void;
}
