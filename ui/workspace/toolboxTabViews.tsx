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
import { AlertsPanel } from '../info/AlertsPanel';
import { AnalysisPage } from '../info/AnalysisPage';
import { CompanyPage } from '../info/CompanyPage';
import { Mailbox } from '../info/Mailbox';
import { NewsTab } from '../info/NewsTab';

/** An empty tab body. */
function EmptyTab(_props: ToolboxTabProps) {
  return null;
}

export const TOOLBOX_TAB_VIEWS: Readonly<Record<ToolboxTab, ComponentType<ToolboxTabProps>>> = {
  Trade: TradeTab,
  Exposure: ExposureTab,
  History: HistoryTab,
  News: NewsTab,
  Mailbox: Mailbox,
  Company: ({ openExternal }) => <CompanyPage openExternal={openExternal} />,
  Alerts: AlertsPanel,
  Articles: AnalysisPage,
  'Code Base': EmptyTab,
  Experts: ExpertsTab,
  Journal: JournalTab,
};
