// Writes for what the stream rewrites many times a second, made outside React's renders: a write that would
// change nothing is left out, so the page lays out and paints only what a tick really changed.

/**
 * An element's text. A lone text node keeps its place and takes the new text, which the page lays out again in
 * place, where replacing it would make a new node and its layout.
 */
export function setText(element: Element | null | undefined, text: string): void {
  if (!element) return;
  const only = element.firstChild;
  if (only !== null && only === element.lastChild && only.nodeType === 3) {
    const node = only as Text;
    if (node.data !== text) node.data = text;
  } else if (element.textContent !== text) element.textContent = text;
}

export function setClass(element: Element | null | undefined, name: string): void {
  if (element && element.className !== name) element.className = name;
}
