import { afterEach, describe, expect, it } from 'vitest';
import { renderToStaticMarkup } from 'react-dom/server';
import { App } from './App';
import { setState } from './store';

const SESSION = { accountNo: '10001', name: 'Demo', readOnly: false, demo: true };
const TerminalStandIn = () => <div id="terminal-window" />;

afterEach(() => {
  setState({ session: null });
});

describe('root component', () => {
  it.each([
    ['no session: the login dialog', null, TerminalStandIn, /<form class="dialog login"/],
    ['a session: the terminal window of its place', SESSION, TerminalStandIn, /^<div id="terminal-window"><\/div>$/],
    ['a session and an empty place', SESSION, undefined, /^<div class="terminal-place"><\/div>$/],
  ])('%s', (_name, session, terminalWindow, expected) => {
    setState({ session });
    expect(renderToStaticMarkup(<App terminalWindow={terminalWindow} />)).toMatch(expected);
  });
});
