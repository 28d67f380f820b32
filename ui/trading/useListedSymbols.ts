import { useMemo } from 'react';
import { useStore } from '../session/useStore';
import { listedSymbols } from './quotes';

/**
 * The listed symbols (`listedSymbols`) of Market Watch's tables. The store is read as one text, so the table
 * renders again only when a symbol comes or goes, never for a tick: each row follows its own quote.
 */
export function useListedSymbols(): readonly string[] {
  const listed = useStore((s) => listedSymbols(s.order, s.ticks).join('\n'));
  return useMemo(() => (listed === '' ? [] : listed.split('\n')), [listed]);
}
