import { readLocal, writeLocal } from './storage';

// Trade sounds (two-note chimes when a position opens or closes) and the alert beep, synthesised with the
// web platform's audio interface. Beeps and chimes share one audio context: browsers cap the number of live
// contexts, and a context per beep would soon exhaust that cap over a long trading day.

const SOUND_KEY = 'qv_sound';

/** Every chime note lasts this long (seconds). */
const CHIME_NOTE_S = 0.22;
const CHIME_PEAK_GAIN = 0.14;

/** Frequency (Hz) and start offset (s) of each note. */
type Note = readonly [frequency: number, offset: number];

export const CHIME_OPENED: readonly Note[] = [
  [660, 0],
  [988, 0.11],
];
export const CHIME_CLOSED: readonly Note[] = [
  [880, 0],
  [587, 0.11],
];

const BEEP_HZ = 880;
const BEEP_GAIN = 0.15;
const BEEP_FLOOR_GAIN = 0.001;
const BEEP_S = 0.6;

/** Trade sounds are on unless switched off; unreadable storage counts as on. */
export function soundEnabled(): boolean {
  return readLocal(SOUND_KEY) !== '0';
}

/** A refused write only loses the choice for the next run; the menu keeps working. */
export function setSoundEnabled(enabled: boolean): void {
  writeLocal(SOUND_KEY, enabled ? '1' : '0');
}

type AudioContextCtor = new () => AudioContext;

let audioCtx: AudioContext | null = null;

/**
 * The page's one audio context, created on first use. A context made without a user gesture starts
 * suspended, so each use asks it to resume; a refused resume only means silence.
 */
function sharedAudioContext(): AudioContext | null {
  if (audioCtx === null) {
    const scope = globalThis as unknown as { AudioContext?: AudioContextCtor; webkitAudioContext?: AudioContextCtor };
    const Ctor = scope.AudioContext ?? scope.webkitAudioContext;
    if (!Ctor) return null;
    audioCtx = new Ctor();
  }
  if (audioCtx.state === 'suspended') {
    audioCtx.resume().catch(() => {
      // Autoplay refused until the user interacts with the page: this sound stays silent.
    });
  }
  return audioCtx;
}

/** One sine note with a short exponential attack and decay, so it does not click. */
function playTone(ctx: AudioContext, frequency: number, offset: number, duration: number): void {
  const start = ctx.currentTime + offset;
  const osc = ctx.createOscillator();
  const gain = ctx.createGain();
  osc.type = 'sine';
  osc.frequency.value = frequency;
  gain.gain.setValueAtTime(0.0001, start);
  gain.gain.exponentialRampToValueAtTime(CHIME_PEAK_GAIN, start + 0.015);
  gain.gain.exponentialRampToValueAtTime(0.0001, start + duration);
  osc.connect(gain);
  gain.connect(ctx.destination);
  osc.start(start);
  osc.stop(start + duration + 0.02);
}

function playChime(notes: readonly Note[]): void {
  if (!soundEnabled()) return;
  try {
    const ctx = sharedAudioContext();
    if (!ctx) return;
    for (const [frequency, offset] of notes) playTone(ctx, frequency, offset, CHIME_NOTE_S);
  } catch {
    // No audio device or audio refused: trade sounds are a courtesy, never an error.
  }
}

export function chimeOpened(): void {
  playChime(CHIME_OPENED);
}

export function chimeClosed(): void {
  playChime(CHIME_CLOSED);
}

/** The alert sound; it plays whether trade sounds are on or off. */
export function alertBeep(): void {
  try {
    const ctx = sharedAudioContext();
    if (!ctx) return;
    const now = ctx.currentTime;
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.frequency.value = BEEP_HZ;
    gain.gain.setValueAtTime(BEEP_GAIN, now);
    gain.gain.exponentialRampToValueAtTime(BEEP_FLOOR_GAIN, now + BEEP_S);
    osc.connect(gain);
    gain.connect(ctx.destination);
    osc.start(now);
    osc.stop(now + BEEP_S);
  } catch {
    // Audio failures are silent: the journal line and the notification still tell the user.
  }
}

