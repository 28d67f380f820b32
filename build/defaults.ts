// The broker's production trading server. Builds for the simulated server override it with QV_API_BASE.
export const DEFAULT_API_BASE = 'https://trade.quorvex.example';
