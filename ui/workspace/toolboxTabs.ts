// The Toolbox's tabs, the remembered tab and the requests that make it show one.

export const TOOLBOX_TABS = [
  'Trade',
  'Exposure',
  'History',
  'News',
  'Mailbox',
  'Company',
  'Alerts',
  'Articles',
  'Code Base',
  'Experts',
  'Journal',
] as const;
export type ToolboxTab = (typeof TOOLBOX_TABS)[number];

export const TB_TAB_KEY = 'qv_tb_tab';

/** A request to show a tab; `n` is the request's time in ms, so that every request is a new value. */
export interface ToolboxRequest {
  tab: ToolboxTab;
  n: number;
}

export function isToolboxTab(value: unknown): value is ToolboxTab {
  return typeof value === 'string' && (TOOLBOX_TABS as readonly string[]).includes(value);
}

/** `qv_tb_tab`: one of the eleven names, else "Trade". */
export function parseToolboxTab(text: string | null): ToolboxTab {
  return isToolboxTab(text) ? text : 'Trade';
}
