/** A refusal that becomes the reply `{"error": message}` with `status`. */
export class SimError extends Error {
  constructor(
    readonly status: number,
    message: string,
    /** Set on a requote: the symbol whose fresh price the stream must show before the refusal goes out. */
    readonly requoteSymbol?: string,
  ) {
    super(message);
    this.name = 'SimError';
  }
}

export const badRequest = (message: string): SimError => new SimError(400, message);
