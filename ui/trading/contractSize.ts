// Units per lot by symbol name, for every margin the terminal shows (order ticket and Market Watch's details),
// so that the two agree for the same symbol.

/** One rule of the contract-size table: a symbol equal to `equals`, or beginning with one of `prefixes`. */
interface ContractSizeRule {
  equals?: string;
  prefixes?: readonly string[];
  units: number;
}

/** The first matching rule wins; anything unmatched is a currency pair of 100,000 units. */
export const CONTRACT_SIZE_RULES: readonly ContractSizeRule[] = [
  { equals: 'XAUUSD', units: 100 },
  { equals: 'XAGUSD', units: 5000 },
  { prefixes: ['BTC', 'ETH', 'DOG', 'XRP', 'LTC'], units: 1 },
  { prefixes: ['US30', 'NAS100', 'UK100', 'SPX', 'GER', 'DE40', 'JP225'], units: 1 },
  { prefixes: ['WTI', 'XBR', 'USOIL', 'UKOIL'], units: 1000 },
];

export const DEFAULT_CONTRACT_SIZE = 100000;

function matches(rule: ContractSizeRule, symbol: string): boolean {
  if (rule.equals !== undefined) return symbol === rule.equals;
  return (rule.prefixes ?? []).some((prefix) => symbol.startsWith(prefix));
}

function sizeBy(rules: readonly ContractSizeRule[], symbol: string): number {
  const upper = symbol.toUpperCase();
  return rules.find((rule) => matches(rule, upper))?.units ?? DEFAULT_CONTRACT_SIZE;
}

/** Units per lot of a symbol (any case). */
export function contractSizeFor(symbol: string): number {
  return sizeBy(CONTRACT_SIZE_RULES, symbol);
}

