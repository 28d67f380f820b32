// Every drawing call a recording can hold, once: the recorder writes a call as its code (its place in this
// table) followed by its arguments, the player makes it on a canvas by the same entry, and what reads a recording
// without playing it (the bench) steps over a call by its count of arguments.
import type { DrawingContext } from '../session/drawingContext';

/**
 * Recorded calls, packed for the trip to the worker: each call is its code and its arguments in `codes`, where a
 * text (or any value that is no number) stands as its place in `values`. (A plain list: a typed one costs more to
 * make than it saves on the way, at a few hundred numbers a paint.)
 */
export interface DrawOps {
  codes: number[];
  values: unknown[];
}

/** The drawing settings a recording sets, by place: a set is written as the setting's place and the value. */
export const SETTINGS = ['font', 'fillStyle', 'strokeStyle', 'lineWidth', 'globalAlpha', 'textAlign'] as const;
export type Setting = (typeof SETTINGS)[number];

/** Makes one call on a context: its arguments are `c[at]` onwards; texts and lists are places in `values`. */
type Play = (g: DrawingContext, c: readonly number[], at: number, values: readonly unknown[], images: ReadonlyMap<number, CanvasImageSource>) => void;

const call = (args: number, play: Play) => ({ args, play });

const CALLS = {
  save: call(0, (g) => g.save()),
  restore: call(0, (g) => g.restore()),
  beginPath: call(0, (g) => g.beginPath()),
  closePath: call(0, (g) => g.closePath()),
  fill: call(0, (g) => g.fill()),
  stroke: call(0, (g) => g.stroke()),
  clip: call(0, (g) => g.clip()),
  moveTo: call(2, (g, c, i) => g.moveTo(c[i], c[i + 1])),
  lineTo: call(2, (g, c, i) => g.lineTo(c[i], c[i + 1])),
  rect: call(4, (g, c, i) => g.rect(c[i], c[i + 1], c[i + 2], c[i + 3])),
  fillRect: call(4, (g, c, i) => g.fillRect(c[i], c[i + 1], c[i + 2], c[i + 3])),
  strokeRect: call(4, (g, c, i) => g.strokeRect(c[i], c[i + 1], c[i + 2], c[i + 3])),
  clearRect: call(4, (g, c, i) => g.clearRect(c[i], c[i + 1], c[i + 2], c[i + 3])),
  setTransform: call(6, (g, c, i) => g.setTransform(c[i], c[i + 1], c[i + 2], c[i + 3], c[i + 4], c[i + 5])),
  /** The last argument is 1 for counterclockwise. */
  arc: call(6, (g, c, i) => g.arc(c[i], c[i + 1], c[i + 2], c[i + 3], c[i + 4], c[i + 5] === 1)),
  fillText: call(3, (g, c, i, v) => g.fillText(v[c[i]] as string, c[i + 1], c[i + 2])),
  /** A text with its greatest width. */
  fillTextSqueezed: call(4, (g, c, i, v) => g.fillText(v[c[i]] as string, c[i + 1], c[i + 2], c[i + 3])),
  setLineDash: call(1, (g, c, i, v) => g.setLineDash(v[c[i]] as number[])),
  /** A picture by its number in the worker's book; one the worker does not hold is left out. */
  drawImage: call(3, (g, c, i, _v, images) => {
    const image = images.get(c[i]);
    if (image !== undefined) g.drawImage(image, c[i + 1], c[i + 2]);
  }),
  /** A setting to a value of `values`: the setting's place, the value's place. */
  setValue: call(2, (g, c, i, v) => setSetting(g, SETTINGS[c[i]], v[c[i + 1]])),
  /** A setting to a number: the setting's place, the number. */
  setNumber: call(2, (g, c, i) => setSetting(g, SETTINGS[c[i]], c[i + 1])),
};

function setSetting(g: DrawingContext, setting: Setting | undefined, value: unknown): void {
  if (setting !== undefined) (g as unknown as Record<Setting, unknown>)[setting] = value;
}

export type DrawCall = keyof typeof CALLS;

const NAMES = Object.keys(CALLS) as DrawCall[];

/** Each call's code, by its name. */
export const CODE: Readonly<Record<DrawCall, number>> = Object.fromEntries(NAMES.map((name, code) => [name, code])) as Record<DrawCall, number>;

/** How many arguments follow each code, by code. */
export const CODE_ARGUMENTS: readonly number[] = NAMES.map((name) => CALLS[name].args);

/** How each code is played, by code. */
export const PLAYS: readonly Play[] = NAMES.map((name) => CALLS[name].play);

// The codes the bench finds a paint's marks by.
export const { rect: RECT, fillRect: FILL_RECT, clearRect: CLEAR_RECT, fillText: FILL_TEXT, fillTextSqueezed: FILL_TEXT_SQUEEZED } = CODE;
