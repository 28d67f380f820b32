import { useEffect, useLayoutEffect, type ComponentType } from 'react';
import { ErrorBoundary } from './ErrorBoundary';
import { LoginDialog } from './LoginDialog';
import { restoreSession } from './session';
import { useStore } from './useStore';

function startRestore(): void {
  // Strict mode runs this effect twice; restoreSession itself runs once per page load and hands the second
  // call the first one's result.
  restoreSession().catch(() => {
    // Nothing restorable: the login dialog simply stays.
  });
}

export interface AppProps {
  /** The terminal window shown while a session is open; the page's entry module fills this place. */
  terminalWindow?: ComponentType;
}

export function App({ terminalWindow: TerminalWindow }: AppProps) {
  const session = useStore((s) => s.session);
  const theme = useStore((s) => s.theme);

  // Before the browser paints, so a dark page never flashes light.
  useLayoutEffect(() => {
    document.documentElement.setAttribute('data-theme', theme);
  }, [theme]);

  useEffect(startRestore, []);

  if (!session) return <LoginDialog />;
  // Without a terminal window the place stays empty, and the page still shows that a session is open. A fault
  // outside the parts that guard themselves (the bars, the chart tabs) shows a message, not an empty page.
  return TerminalWindow ? (
    <ErrorBoundary name="The terminal window">
      <TerminalWindow />
    </ErrorBoundary>
  ) : (
    <div className="terminal-place" />
  );
}
