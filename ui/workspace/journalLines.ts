// The journal lines that the terminal window writes for actions on its chart windows and shared settings.

/** A new indicator instance put on the charts. */
export function indicatorAddedLine(name: string, symbol: string, tf: string): string {
  return `indicator "${name}" added to ${symbol},${tf}`;
}

/** A custom script from the Navigator put on the charts. */
export function customIndicatorAddedLine(name: string, symbol: string, tf: string): string {
  return `custom indicator "${name}" added to ${symbol},${tf}`;
}

/** A chart script whose run failed on one of the charts. */
export function scriptErrorLine(name: string, message: string): string {
  return `script "${name}": ${message}`;
}

/** A chart picture that was downloaded. */
export function pictureSavedLine(fileName: string): string {
  return `screenshot ${fileName} saved`;
}
