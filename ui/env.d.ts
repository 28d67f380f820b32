/// <reference types="vite/client" />

// Replaced at build time by the trading server's base address (see vite.config.ts).
declare const __QV_API_BASE__: string;
