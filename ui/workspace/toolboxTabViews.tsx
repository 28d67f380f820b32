// The Toolbox's tabs: which component each tab name mounts. The Toolbox mounts only the shown tab's component,
// so a tab's timers and loads run only while it is shown.

import type { ComponentType } from 'react';
import { AlertsPanel } from '../info/AlertsPanel';
import { AnalysisPage } from '../info/AnalysisPage';
import { CompanyPage } from '../info/CompanyPage';
import { Mailbox } from '../info/Mailbox';
import { NewsTab } from '../info/NewsTab';
import { CodeBaseTab } from '../scripts/CodeBaseTab';
import { ExpertsTab } from '../scripts/ExpertsTab';
import type { EditorScript } from '../scripts/editorLogic';
import { ExposureTab } from '../trading/ExposureTab';
import { HistoryTab } from '../trading/HistoryTab';
import { TradeTab } from '../trading/TradeTab';
import type { ToolboxTab } from './toolboxTabs';
import { JournalTab } from './toolbox/JournalTab';

export interface ToolboxTabProps {
  openExternal: (url: string) => Promise<void>;
  onOpenCode: (script: EditorScript) => void;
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
  'Code Base': ({ onOpenCode }) => <CodeBaseTab onOpen={onOpenCode} />,
  Experts: ExpertsTab,
  Journal: JournalTab,
};
