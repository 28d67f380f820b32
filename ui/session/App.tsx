import { useEffect, useLayoutEffect } from 'react';
import { LoginDialog } from './LoginDialog';
import { restoreSession } from './session';
import { Terminal } from '../workspace/Terminal';
import { useStore } from './useStore';

function startRestore(): void {
  // Strict mode runs this effect twice; restoreSession itself runs once per page load and hands the second
  // call the first one's result.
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

  useEffect(startRestore, []);

  return session ? <Terminal /> : <LoginDialog />;
}
