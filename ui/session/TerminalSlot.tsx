/** The terminal window's place on the page while a session runs. */
export function TerminalSlot() {
  return <div className="terminal-placeholder" />;
}
