// The limits of a script: what the server accepts as a script, and what one run of it may do and keep. A run
// that goes over one ends with a 400 "Line n: ..." refusal.

/** The limits of one run. Tests may pass smaller ones. */
export interface PineLimits {
  /** Expressions, statements and window steps together. */
  operations: number;
  wallMs: number;
  /** Iterations of one for or while loop on one bar. */
  loopIterations: number;
  /** User function calls nested inside each other. */
  callDepth: number;
  /** Distinct function call states (each call place of each expanded function has one). */
  instances: number;
}

export const MAX_SCRIPT_BYTES = 64 * 1024;
export const MAX_SCRIPT_BARS = 5000;
export const DEFAULT_LIMITS: Readonly<PineLimits> = {
  operations: 4_000_000,
  wallMs: 300,
  loopIterations: 10_000,
  callDepth: 32,
  instances: 5_000,
};

/** Expression and block nesting that the parser accepts. */
export const MAX_NESTING = 64;
/** Operators in one chain (a + b + c ...). */
export const MAX_CHAIN = 500;
export const MAX_SHAPES = 2000;
/** Plots and levels of one script; each plot holds a value per bar. */
export const MAX_PLOTS = 64;
export const MAX_HLINES = 100;
/** Characters of one text value: doubling a text in a loop must not fill the server's memory. */
export const MAX_TEXT = 10_000;
/** Characters of a text kept for a bar (shape and alert texts). */
export const MAX_KEPT_TEXT = 1000;
export const MAX_ALERTS = 1000;
export const MAX_LOGS = 500;
export const MAX_LENGTH = 5000;
