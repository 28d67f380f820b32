// The live prices of the one-click buttons. Ticks write them into the buttons in place: the panel is rendered
// for its symbol, digits and lot size, never for a tick.
import { watchStore } from '../session/createStore';
import { setClass, setText } from '../session/liveText';
import { ownValue } from '../session/ownValue';
import { terminalStore } from '../session/store';
import type { StoreState } from '../session/types';
import { directionClass, splitPrice } from './oneClickRules';

export type OneClickSide = 'BUY' | 'SELL';

/** A button's class: its side, and its colour after the symbol's last price move. */
export function oneClickClass(state: StoreState, side: OneClickSide, symbol: string): string {
  return `oc ${side === 'BUY' ? 'buy' : 'sell'} ${directionClass(ownValue(state.dir, symbol))}`.trim();
}

/**
 * Shows a price in a button's price box: small leading figures, two big ones, the raised last digit; a dash
 * without a price. The box's content is this function's alone.
 */
export function showSplitPrice(box: Element, v: number | undefined, d: number): void {
  if (v === undefined || !(v > 0)) {
    if (box.childElementCount > 0 || box.textContent !== '—') box.textContent = '—';
    return;
  }
  const parts = splitPrice(v, d);
  const page = box.ownerDocument;
  let small: Element | undefined = box.children[0];
  let big: Element | undefined = box.children[1];
  let raised: Element | undefined = box.children[2];
  if (small?.tagName !== 'SMALL' || big?.tagName !== 'STRONG') {
    small = page.createElement('small');
    big = page.createElement('strong');
    raised = undefined;
    box.replaceChildren(small, big);
  }
  setText(small, parts.small);
  setText(big, parts.big);
  if (!parts.sup) {
    raised?.remove();
    return;
  }
  if (!raised) {
    raised = page.createElement('sup');
    box.append(raised);
  }
  setText(raised, parts.sup);
}

/** A one-click button's figures: the button itself (its class carries the colour) and its price box. */
export interface OneClickFigures {
  button: Element | null;
  price: Element | null;
}

/**
 * Keeps a button's colour and its price box on the symbol's newest quote until the returned function is called.
 * Both are the watch's alone: the button is rendered without a class and the box empty.
 */
export function watchOneClickButton(figures: OneClickFigures, side: OneClickSide, symbol: string, digits: number): () => void {
  const show = (): void => {
    const state = terminalStore.getState();
    const tick = ownValue(state.ticks, symbol);
    setClass(figures.button, oneClickClass(state, side, symbol));
    if (figures.price) showSplitPrice(figures.price, side === 'BUY' ? tick?.ask : tick?.bid, digits);
  };
  return watchStore(terminalStore, [(s) => ownValue(s.ticks, symbol), (s) => ownValue(s.dir, symbol)], show);
}
