import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

function Shell() {
  return <div className="shell">Quorvex</div>;
}

const rootElement = document.getElementById('root');
if (rootElement) {
  createRoot(rootElement).render(
    <StrictMode>
      <Shell />
    </StrictMode>,
  );
}
