// What the terminal does with a Navigator item that was double-clicked or dropped on a chart.

import type { EditorScript } from '../scripts/editorLogic';
import type { NavigatorItem } from '../session/navigatorDrag';

export type NavigatorAction =
  | { kind: 'newIndicator'; id: string }
  | { kind: 'tradeScript'; id: string }
  | { kind: 'newScript' }
  | { kind: 'expert'; item: NavigatorItem }
  | { kind: 'chartScript'; key: string; name: string; source: string };

/** The first matching rule acts: indicator, trade script, a link without source, expert, then a custom script. */
export function navigatorActionFor(item: NavigatorItem): NavigatorAction {
  if (item.type === 'ind') return { kind: 'newIndicator', id: item.id ?? '' };
  if (item.type === 'script') return { kind: 'tradeScript', id: item.id ?? '' };
  if (!item.source) return { kind: 'newScript' };
  if (item.type === 'ea') return { kind: 'expert', item };
  const name = item.name ?? '';
  return { kind: 'chartScript', key: item.id ?? name, name, source: item.source };
}

/** The script editor's starting script for a strategy item sent to the strategy tester. */
export function editorScriptOfItem(item: NavigatorItem): EditorScript {
  return { ...(item.id !== undefined ? { id: item.id } : {}), name: item.name ?? '', source: item.source ?? '' };
}
