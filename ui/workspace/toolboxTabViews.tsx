// The Toolbox's tabs: which component each tab name mounts. The Toolbox mounts only the shown tab's component,
// so a tab's timers and loads run only while it is shown. A tab not built yet keeps an empty body.

import type { ComponentType } from 'react';
import type { ToolboxTabProps } from './placeProps';
import type { ToolboxTab } from './toolboxTabs';
import { ExpertsTab } from '../scripts/ExpertsTab';
import { ExposureTab } from '../trading/ExposureTab';
import { HistoryTab } from '../trading/HistoryTab';
import { TradeTab } from '../trading/TradeTab';
import { JournalTab } from './toolbox/JournalTab';

/** An empty tab body. */
function EmptyTab(_props: ToolboxTabProps) {
  return null;
}

export const TOOLBOX_TAB_VIEWS: Readonly<Record<ToolboxTab, ComponentType<ToolboxTabProps>>> = {
  Trade: TradeTab,
  Exposure: ExposureTab,
  History: HistoryTab,
  News: EmptyTab,
  Mailbox: EmptyTab,
  Company: EmptyTab,
  Alerts: EmptyTab,
  Articles: EmptyTab,
  'Code Base': EmptyTab,
  Experts: ExpertsTab,
  Journal: JournalTab,
};
