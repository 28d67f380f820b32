import { useEffect, useState } from 'react';
import { traffic } from '../session/api';
import { useStore } from '../session/useStore';
import { SignalBars } from './icons';
import { netTooltip, pingText, trafficText } from './netStatusText';

/** How often the traffic figures are read again: the counters are plain values that notify nobody. */
const TRAFFIC_REFRESH_MS = 2_000;

/** The status bar's connection indicator: signal, round trip and traffic. */
export function NetStatus({ connected }: { connected: boolean }) {
  const ping = useStore((s) => s.ping);
  const [, setTick] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setTick((n) => n + 1), TRAFFIC_REFRESH_MS);
    return () => clearInterval(timer);
  }, []);
  return (
    <span className={connected ? 'net ok' : 'net bad'} title={netTooltip(connected)}>
      <SignalBars ping={connected ? ping : null} />
      <span>{pingText(connected, ping)}</span>
      <span className="muted">{trafficText(traffic.in, traffic.out)}</span>
    </span>
  );
}
