// The simulated broker's fixed trading accounts. They are test fixtures, listed in the README, and every reset
// restores them exactly as written here.

export interface AccountFixture {
  accountNo: string;
  mode: 'demo' | 'live';
  /** Client (person) who owns the account; one client may own several accounts. */
  clientId: string;
  masterPassword: string;
  /** Investor (read-only) password; empty when none is set. */
  investorPassword: string;
  /** Base32 TOTP secret when the account needs an authenticator code. */
  totpSecret: string | null;
  firstName: string;
  lastName: string;
  email: string;
  balance: number;
  credit: number;
  leverage: number;
  currency: string;
}

export const ACCOUNT_FIXTURES: readonly AccountFixture[] = [
  {
    accountNo: '10001',
    mode: 'demo',
    clientId: 'client-1',
    masterPassword: 'demo-pass',
    investorPassword: 'demo-view',
    totpSecret: null,
    firstName: 'Dana',
    lastName: 'Demo',
    email: 'dana.demo@quorvex.example',
    balance: 10000,
    credit: 0,
    leverage: 100,
    currency: 'USD',
  },
  {
    accountNo: '20001',
    mode: 'live',
    clientId: 'client-1',
    masterPassword: 'live-pass',
    investorPassword: 'live-view',
    totpSecret: null,
    firstName: 'Lee',
    lastName: 'Live',
    email: 'lee.live@quorvex.example',
    balance: 5000,
    credit: 0,
    leverage: 100,
    currency: 'USD',
  },
  {
    accountNo: '20002',
    mode: 'live',
    clientId: 'client-2',
    masterPassword: 'totp-pass',
    investorPassword: 'totp-view',
    totpSecret: 'JBSWY3DPEHPK3PXP',
    firstName: 'Tara',
    lastName: 'Token',
    email: 'tara.token@quorvex.example',
    balance: 25000,
    credit: 500,
    leverage: 100,
    currency: 'USD',
  },
];
