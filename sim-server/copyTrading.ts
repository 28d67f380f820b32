import { badRequest } from './errors';
import { timeText } from './trading';

// Copy-trading strategies, the clients' subscriptions and the providers' own strategies.

export interface CopyStrategy {
  id: string;
  name: string;
  description: string;
  rank: number;
  tier: string;
  trades: number;
  return_pct: number;
  win_rate: number;
  max_drawdown: number;
  followers: number;
  followers_hidden: boolean;
  profit_share: number;
  min_deposit: number;
  trader_username: string;
}

export interface CopySubscription {
  clientId: string;
  strategy_id: string;
  name: string;
  account_no: string;
  multiplier: number;
  return_pct: number;
  profit_share: number;
  created_at: string;
}

export interface ProviderStrategy {
  id: string;
  account_no: string;
  name: string;
  description: string;
  profit_share: number;
  min_deposit: number;
  status: string;
  is_active: boolean;
  review_note: string;
  followers: number;
  earned: number;
}

const STRATEGIES: readonly CopyStrategy[] = [
  { id: 'st-101', name: 'Steady Majors', description: 'Swing trades on EURUSD and GBPUSD with tight risk control. Average holding time two days.', rank: 1, tier: 'verified', trades: 412, return_pct: 38.6, win_rate: 64, max_drawdown: 8.2, followers: 1284, followers_hidden: false, profit_share: 20, min_deposit: 500, trader_username: '30117' },
  { id: 'st-102', name: 'Gold Momentum', description: 'Trend following on XAUUSD on the H4 chart.', rank: 2, tier: 'verified', trades: 236, return_pct: 52.1, win_rate: 48.5, max_drawdown: 17.9, followers: 903, followers_hidden: false, profit_share: 25, min_deposit: 1000, trader_username: '30422' },
  { id: 'st-103', name: 'Tara Trend', description: 'Index trend trades on US30 and NAS100, no overnight martingale.', rank: 3, tier: 'verified', trades: 158, return_pct: 21.4, win_rate: 57, max_drawdown: 11.3, followers: 371, followers_hidden: false, profit_share: 15, min_deposit: 250, trader_username: '20002' },
  { id: 'st-104', name: 'Yen Carry', description: 'Carry trades on JPY crosses, hedged around central-bank meetings.', rank: 7, tier: 'verified', trades: 88, return_pct: -4.3, win_rate: 52.3, max_drawdown: 14.6, followers: 122, followers_hidden: false, profit_share: 20, min_deposit: 0, trader_username: '30981' },
  { id: 'st-105', name: 'Crypto Swing', description: 'Bitcoin and Ethereum swing trades.', rank: 0, tier: 'new', trades: 9, return_pct: 6.8, win_rate: 55.6, max_drawdown: 5.1, followers: 4, followers_hidden: true, profit_share: 30, min_deposit: 200, trader_username: '31204' },
  { id: 'st-107', name: 'Night Owl <FX> & Co', description: 'Scalps the Asian session on <b>AUDJPY</b> & NZDJPY.\nRisk per trade 0.5 %, no martingale, no grid.', rank: 0, tier: 'new', trades: 23, return_pct: 3.1, win_rate: 60.9, max_drawdown: 2.4, followers: 2, followers_hidden: true, profit_share: 10, min_deposit: 0, trader_username: '31502' },
  { id: 'st-106', name: 'Scalper Pro', description: '', rank: 0, tier: 'unverified', trades: 1730, return_pct: 112.5, win_rate: 81.2, max_drawdown: 42.7, followers: 57, followers_hidden: false, profit_share: 35, min_deposit: 100, trader_username: '31377' },
];

export class CopyTrading {
  strategies: CopyStrategy[] = [];
  subscriptions: CopySubscription[] = [];
  providers: ProviderStrategy[] = [];
  private nextId = 1;

  constructor(private readonly now: () => number = Date.now) {
    this.reset();
  }

  reset(): void {
    this.strategies = STRATEGIES.map((s) => ({ ...s }));
    this.subscriptions = [];
    this.providers = [
      { id: 'st-103', account_no: '20002', name: 'Tara Trend', description: STRATEGIES[2].description, profit_share: 15, min_deposit: 250, status: 'approved', is_active: true, review_note: '', followers: 371, earned: 1234.5 },
    ];
    this.nextId = 1;
  }

  /** The client's subscriptions that copy into one of `accountNos`, the accounts the login may see. */
  following(clientId: string, accountNos: readonly string[]): Omit<CopySubscription, 'clientId'>[] {
    return this.subscriptions
      .filter((s) => s.clientId === clientId && accountNos.includes(s.account_no))
      .map(({ clientId: _client, ...rest }) => rest);
  }

  follow(clientId: string, strategyId: string, accountNo: string, multiplier: number): void {
    const strategy = this.strategies.find((s) => s.id === strategyId);
    if (!strategy) throw badRequest(`Unknown strategy: ${strategyId}`);
    if (strategy.trader_username === accountNo) throw badRequest('An account cannot copy its own strategy');
    if (!(multiplier >= 0.01 && multiplier <= 100)) throw badRequest('multiplier must be between 0.01 and 100');
    const existing = this.subscriptions.find((s) => s.clientId === clientId && s.strategy_id === strategyId);
    if (existing) {
      existing.multiplier = multiplier;
      existing.account_no = accountNo;
      return;
    }
    strategy.followers += 1;
    this.subscriptions.push({
      clientId,
      strategy_id: strategy.id,
      name: strategy.name,
      account_no: accountNo,
      multiplier,
      return_pct: 0,
      profit_share: strategy.profit_share,
      created_at: timeText(this.now()),
    });
  }

  unfollow(clientId: string, strategyId: string): void {
    const index = this.subscriptions.findIndex((s) => s.clientId === clientId && s.strategy_id === strategyId);
    if (index < 0) throw badRequest(`You do not copy strategy ${strategyId}`);
    this.subscriptions.splice(index, 1);
    const strategy = this.strategies.find((s) => s.id === strategyId);
    if (strategy && strategy.followers > 0) strategy.followers -= 1;
  }

  myStrategies(accountNos: readonly string[]): ProviderStrategy[] {
    return this.providers.filter((p) => accountNos.includes(p.account_no));
  }

  apply(accountNo: string, name: string, description: string, profitShare: number, minDeposit: number): string {
    const cleanName = name.trim();
    if (cleanName === '' || cleanName.length > 40) throw badRequest('name must have 1 to 40 characters');
    if (description.length > 1000) throw badRequest('description is too long (at most 1000 characters)');
    if (!(Number.isInteger(profitShare) && profitShare >= 0 && profitShare <= 50)) {
      throw badRequest('profit_share must be a whole number from 0 to 50');
    }
    if (!(Number.isInteger(minDeposit) && minDeposit >= 0 && minDeposit <= 1000000)) {
      throw badRequest('min_deposit must be a whole number from 0 to 1000000');
    }
    const existing = this.providers.find((p) => p.account_no === accountNo);
    if (existing) {
      Object.assign(existing, { name: cleanName, description: description.trim(), profit_share: profitShare, min_deposit: minDeposit });
      if (existing.status === 'rejected') {
        existing.status = 'pending';
        existing.review_note = '';
        return 'Your strategy was sent for review again.';
      }
      return 'Your changes were saved.';
    }
    this.providers.push({
      id: `sp-${this.nextId++}`,
      account_no: accountNo,
      name: cleanName,
      description: description.trim(),
      profit_share: profitShare,
      min_deposit: minDeposit,
      status: 'pending',
      is_active: false,
      review_note: '',
      followers: 0,
      earned: 0,
    });
    return 'Your strategy was sent for review.';
  }

  pause(accountNos: readonly string[], strategyId: string, active: boolean): void {
    const own = this.providers.find((p) => p.id === strategyId && accountNos.includes(p.account_no));
    if (!own) throw badRequest(`Unknown strategy: ${strategyId}`);
    if (own.status !== 'approved') throw badRequest('Only an approved strategy can be paused or resumed');
    own.is_active = active;
  }
}
