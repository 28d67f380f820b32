import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/index.css';
import { App } from './session/App';
import { Terminal } from './workspace/Terminal';

const rootElement = document.getElementById('root');
if (rootElement) {
  createRoot(rootElement).render(
    <StrictMode>
      <App terminalWindow={Terminal} />
    </StrictMode>,
  );
}
