import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryStorage } from './memoryStorage';

// A recording stand-in for the platform's audio context.
class FakeParam {
  value = 0;
  events: [string, number, number][] = [];
  setValueAtTime(v: number, t: number) {
    this.events.push(['set', v, t]);
  }
  exponentialRampToValueAtTime(v: number, t: number) {
    this.events.push(['ramp', v, t]);
  }
}

class FakeOscillator {
  type = 'sine';
  frequency = new FakeParam();
  startAt = -1;
  stopAt = -1;
  connect() {}
  start(t: number) {
    this.startAt = t;
  }
  stop(t: number) {
    this.stopAt = t;
  }
}

class FakeAudioContext {
  static made: FakeAudioContext[] = [];
  static startSuspended = false;
  state: string;
  currentTime = 10;
  destination = {};
  oscillators: FakeOscillator[] = [];
  gains: { gain: FakeParam; connect(): void }[] = [];
  resumes = 0;
  constructor() {
    this.state = FakeAudioContext.startSuspended ? 'suspended' : 'running';
    FakeAudioContext.made.push(this);
  }
  createOscillator() {
    const osc = new FakeOscillator();
    this.oscillators.push(osc);
    return osc;
  }
  createGain() {
    const gain = { gain: new FakeParam(), connect() {} };
    this.gains.push(gain);
    return gain;
  }
  resume() {
    this.resumes++;
    return Promise.resolve();
  }
}

async function freshSounds() {
  vi.resetModules();
  return import('./sounds');
}

beforeEach(() => {
  FakeAudioContext.made = [];
  FakeAudioContext.startSuspended = false;
  vi.stubGlobal('AudioContext', FakeAudioContext);
});
afterEach(() => vi.unstubAllGlobals());

describe('trade sound setting', () => {
  it.each([
    [{}, true],
    [{ qv_sound: '0' }, false],
    [{ qv_sound: '1' }, true],
    [{ qv_sound: 'off' }, true],
  ])('stored %o reads as %s', async (stored, on) => {
    vi.stubGlobal('localStorage', memoryStorage(stored));
    expect((await freshSounds()).soundEnabled()).toBe(on);
  });

  it('reads as on when storage refuses, and ignores a refused write', async () => {
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('denied');
      },
    });
    const sounds = await freshSounds();
    expect(sounds.soundEnabled()).toBe(true);
    expect(() => sounds.setSoundEnabled(false)).not.toThrow();
  });

  it('writes "1" and "0"', async () => {
    const storage = memoryStorage();
    vi.stubGlobal('localStorage', storage);
    const sounds = await freshSounds();
    sounds.setSoundEnabled(false);
    expect(storage.getItem('qv_sound')).toBe('0');
    expect(sounds.soundEnabled()).toBe(false);
    sounds.setSoundEnabled(true);
    expect(storage.getItem('qv_sound')).toBe('1');
  });
});

describe('chimes and beep', () => {
  it.each([
    ['chimeOpened', [660, 988]],
    ['chimeClosed', [880, 587]],
  ] as const)('%s plays two 0.22 s notes 0.11 s apart', async (name, frequencies) => {
    vi.stubGlobal('localStorage', memoryStorage());
    const sounds = await freshSounds();
    sounds[name]();
    const [ctx] = FakeAudioContext.made;
    expect(ctx.oscillators.map((o) => o.frequency.value)).toEqual(frequencies);
    expect(ctx.oscillators.map((o) => [o.startAt, o.stopAt])).toEqual([
      [10, 10 + 0.22 + 0.02],
      [10.11, 10.11 + 0.22 + 0.02],
    ]);
    expect(ctx.gains[0].gain.events).toEqual([
      ['set', 0.0001, 10],
      ['ramp', 0.14, 10.015],
      ['ramp', 0.0001, 10.22],
    ]);
  });

  it('keeps chimes silent when trade sounds are off, but the alert beep still sounds', async () => {
    vi.stubGlobal('localStorage', memoryStorage({ qv_sound: '0' }));
    const sounds = await freshSounds();
    sounds.chimeOpened();
    sounds.chimeClosed();
    expect(FakeAudioContext.made).toHaveLength(0);
    sounds.alertBeep();
    const [ctx] = FakeAudioContext.made;
    expect(ctx.oscillators.map((o) => [o.frequency.value, o.startAt, o.stopAt])).toEqual([[880, 10, 10.6]]);
    expect(ctx.gains[0].gain.events).toEqual([
      ['set', 0.15, 10],
      ['ramp', 0.001, 10.6],
    ]);
  });

  it('shares one audio context between beeps and chimes and resumes it while suspended', async () => {
    vi.stubGlobal('localStorage', memoryStorage());
    FakeAudioContext.startSuspended = true;
    const sounds = await freshSounds();
    for (let i = 0; i < 50; i++) sounds.alertBeep();
    sounds.chimeOpened();
    expect(FakeAudioContext.made).toHaveLength(1);
    expect(FakeAudioContext.made[0].oscillators).toHaveLength(52);
    expect(FakeAudioContext.made[0].resumes).toBe(51);
    FakeAudioContext.made[0].state = 'running';
    sounds.chimeClosed();
    expect(FakeAudioContext.made[0].resumes).toBe(51);
  });

  it('is silent, without an error, when audio is missing or refused', async () => {
    vi.stubGlobal('localStorage', memoryStorage());
    vi.stubGlobal('AudioContext', undefined);
    let sounds = await freshSounds();
    expect(() => (sounds.alertBeep(), sounds.chimeOpened())).not.toThrow();
    vi.stubGlobal('AudioContext', function refused() {
      throw new Error('no audio device');
    });
    sounds = await freshSounds();
    expect(() => (sounds.alertBeep(), sounds.chimeClosed())).not.toThrow();
  });
});
