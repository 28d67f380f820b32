import { priceDigits } from '../session/orders';
import { ownValue } from '../session/ownValue';
import { useStore } from '../session/useStore';
import { symbolDetailRows } from './symbolDetailRows';

/** The contract details and session range of the selected symbol, whether it is listed or not. */
export function SymbolDetails() {
  const symbol = useStore((s) => s.selected);
  const instrument = useStore((s) => ownValue(s.instruments, s.selected));
  const tick = useStore((s) => ownValue(s.ticks, s.selected));
  const history = useStore((s) => ownValue(s.tickHist, s.selected));
  const accountLeverage = useStore((s) => s.account?.leverage);
  const ticks = useStore((s) => s.ticks);
  const rows = symbolDetailRows({ symbol, instrument, tick, history, digits: priceDigits(symbol), accountLeverage, ticks });
  return (
    <div className="mw-details">
      <table className="grid">
        <tbody>
          {rows.map((row) => (
            <tr key={row.label}>
              <td className="muted">{row.label}</td>
              <td className="r">{row.value}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
