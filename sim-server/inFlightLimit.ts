import { SimError } from './errors';

// What one caller may have under way at once. A place is taken when the work is asked for and given back only
// when its reply has been taken (or dropped), so work already done but whose reply still waits to be read counts
// as much as work that waits for a thread: neither can pile up without bound.

export class InFlightLimit {
  private readonly held = new Map<string, number>();

  constructor(
    /** Places per caller. */
    readonly limit: number,
    /** The text of the 429 past it. */
    private readonly refusal: string,
  ) {}

  /** Places the caller holds now. */
  count(caller: string): number {
    return this.held.get(caller) ?? 0;
  }

  /** Takes a place for the caller, or refuses with 429. The function it returns gives the place back, once. */
  take(caller: string): () => void {
    if (this.count(caller) >= this.limit) throw new SimError(429, this.refusal);
    this.held.set(caller, this.count(caller) + 1);
    let given = false;
    return () => {
      if (given) return;
      given = true;
      const left = this.count(caller) - 1;
      if (left > 0) this.held.set(caller, left);
      else this.held.delete(caller);
    };
  }
}
