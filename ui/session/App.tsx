import { useEffect, useLayoutEffect } from 'react';
import { LoginDialog } from './LoginDialog';
import { restoreSession } from './session';
import { Terminal } from '../workspace/Terminal';
import { useStore } from './useStore';

// Module level, not component state: strict mode mounts the root twice, and the page must restore its session
// exactly once per load.
let restoreStarted = false;

function restoreOnce(): void {
  if (restoreStarted) return;
  restoreStarted = true;
  restoreSession().catch(() => {
    // Nothing restorable: the login dialog simply stays.
  });
}

export function App() {
  const session = useStore((s) => s.session);
  const theme = useStore((s) => s.theme);

  // Before the browser paints, so a dark page never flashes light.
  useLayoutEffect(() => {
    document.documentElement.setAttribute('data-theme', theme);
  }, [theme]);

  useEffect(restoreOnce, []);

  return session ? <Terminal /> : <LoginDialog />;
}
