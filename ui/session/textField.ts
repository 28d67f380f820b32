// Keys pressed where text is typed belong to that field: shortcuts of the terminal window and the chart stay out.

/** Whether an event target is a place where text is typed (shortcuts that edit text then stay out). */
export function isTextField(target: { tagName?: unknown } | null): boolean {
  const tag = typeof target?.tagName === 'string' ? target.tagName.toUpperCase() : '';
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT';
}
