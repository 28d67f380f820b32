import { AUTH_CODE_LENGTH, cleanCodeInput } from './loginForm';

/**
 * The field for the six-digit code of an authenticator app: anything but digits disappears as it is typed, and
 * the text stops at six. It takes the focus when it appears, since the user was just asked for the code.
 */
export function AuthCodeInput({ id, value, onChange }: { id?: string; value: string; onChange: (code: string) => void }) {
  return (
    <input
      id={id}
      name="code"
      value={value}
      onChange={(e) => onChange(cleanCodeInput(e.target.value))}
      placeholder="code from your authenticator app"
      inputMode="numeric"
      maxLength={AUTH_CODE_LENGTH}
      autoComplete="one-time-code"
      autoFocus
    />
  );
}
