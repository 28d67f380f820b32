// Rules of the Change Password dialog, kept apart from the dialog so they can be checked without a browser.
import type { LoginResponse, ReadOnlyPasswordStatus } from './types';

export type PasswordKind = 'investor' | 'master';

export const MIN_PASSWORD_LENGTH = 6;

export const READ_ONLY_SESSION_WARNING =
  'You are logged in with a read-only (investor) password. Log in with the master password to change passwords.';
export const INVESTOR_EXPLANATION =
  'Anyone who logs in with the account number and the read-only password can see the account, positions and ' +
  'history, but cannot trade, withdraw or change settings. Share it with investors or a monitoring service.';
export const MASTER_EXPLANATION = 'The master password gives full access, including trading.';
export const MISMATCH_WARNING = "The passwords don't match.";
export const TOO_SHORT_WARNING = 'Use at least 6 characters.';
export const WRONG_CURRENT_PASSWORD = 'Current (master) password is wrong.';
export const READ_ONLY_PASSWORD_GIVEN = 'That is the read-only password — enter the master password.';
export const CODE_NEEDED = 'Enter the code from your authenticator app to confirm the master password.';
export const MASTER_CHANGED = 'Master password changed.';
export const MASTER_UNCONFIRMED = 'The server did not confirm the current password.';

/** Length in characters as the user counts them (a character outside the basic plane counts once). */
function charCount(text: string): number {
  return Array.from(text).length;
}

/** The text of an account choice. */
export function accountOptionText(entry: ReadOnlyPasswordStatus): string {
  return (
    entry.account_no +
    ' ' +
    (entry.type ? '(' + entry.type + ')' : '') +
    (entry.has_readonly ? ' — read-only password set' : '')
  );
}

/** Whether the status list says the account has a read-only password (an unlisted account has none). */
export function hasReadonlyPassword(list: readonly ReadOnlyPasswordStatus[], accountNo: string): boolean {
  return list.some((e) => e.account_no === accountNo && e.has_readonly === true);
}

export function readonlyStateText(hasReadonly: boolean): string {
  return 'This account ' + (hasReadonly ? 'has a read-only password.' : 'has no read-only password yet.');
}

/** The warnings under the form, in the order shown. */
export function passwordWarnings(newPassword: string, confirm: string): string[] {
  const warnings: string[] = [];
  if (newPassword !== '' && confirm !== '' && newPassword !== confirm) warnings.push(MISMATCH_WARNING);
  if (newPassword !== '' && charCount(newPassword) < MIN_PASSWORD_LENGTH) warnings.push(TOO_SHORT_WARNING);
  return warnings;
}

export interface PasswordFields {
  busy: boolean;
  current: string;
  newPassword: string;
  confirm: string;
}

/** Whether OK is enabled. */
export function canSavePassword(f: PasswordFields): boolean {
  return (
    !f.busy && f.current !== '' && charCount(f.newPassword) >= MIN_PASSWORD_LENGTH && f.newPassword === f.confirm
  );
}

/** Whether "Remove read-only password" is enabled. */
export function canRemoveReadonly(f: Pick<PasswordFields, 'busy' | 'current'>): boolean {
  return !f.busy && f.current !== '';
}

/**
 * What a login reply proves about the current password. A reply that only asks for an authenticator code proves
 * nothing: the password may not even have been checked yet.
 */
export type MasterCheck = 'master' | 'read-only' | 'code-needed' | 'unconfirmed';

export function checkMasterReply(reply: LoginResponse): MasterCheck {
  if (reply.requires_2fa) return 'code-needed';
  if (reply.account_id === undefined) return 'unconfirmed';
  return reply.read_only ? 'read-only' : 'master';
}

/** The failure line of a password change. */
export function passwordFailureText(message: string): string {
  return /invalid credentials/i.test(message) ? WRONG_CURRENT_PASSWORD : message;
}

/** The success line of a master-password change from the server's reply text. */
export function masterSuccessText(message: string | undefined): string {
  if (message === undefined || message === '' || message === 'password updated') return MASTER_CHANGED;
  return message;
}

/** The success line of a read-only change; the server's text when it gives one. */
export function readonlySuccessText(message: string | undefined, removed: boolean): string {
  if (message) return message;
  return 'Read-only password ' + (removed ? 'removed.' : 'changed.');
}

export function readonlyJournalLine(accountNo: string, removed: boolean): string {
  return "'" + accountNo + "': read-only password " + (removed ? 'removed' : 'changed');
}

export function masterJournalLine(accountNo: string): string {
  return "'" + accountNo + "': master password changed";
}
