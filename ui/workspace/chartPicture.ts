// The file name of a saved chart picture: <symbol>_<timeframe>_<UTC yyyy-mm-dd-hh-mm>.png.

/** The UTC time to the minute, its parts joined by hyphens. */
export function pictureStamp(now: Date): string {
  return now.toISOString().slice(0, 16).replace(/[:T]/g, '-');
}

/**
 * Only ASCII letters, digits, ".", "_" and "-" of the symbol reach the file name, so a symbol can never carry
 * a path separator or a character the file system refuses; nothing left gives "chart".
 */
export function pictureSymbol(symbol: string | undefined): string {
  const kept = (symbol ?? '').replace(/[^A-Za-z0-9._-]/g, '');
  return kept === '' ? 'chart' : kept;
}

export function chartPictureFileName(symbol: string | undefined, tf: string, now: Date): string {
  return `${pictureSymbol(symbol)}_${pictureSymbol(tf)}_${pictureStamp(now)}.png`;
}
