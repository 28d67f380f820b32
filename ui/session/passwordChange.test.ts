import { describe, expect, it } from 'vitest';
import {
  MASTER_CHANGED,
  MISMATCH_WARNING,
  TOO_SHORT_WARNING,
  WRONG_CURRENT_PASSWORD,
  accountOptionText,
  canRemoveReadonly,
  canSavePassword,
  checkMasterReply,
  hasReadonlyPassword,
  masterJournalLine,
  masterSuccessText,
  passwordFailureText,
  passwordWarnings,
  readonlyJournalLine,
  readonlyStateText,
  readonlySuccessText,
} from './passwordChange';
import type { LoginResponse } from './types';

describe('account choices', () => {
  it.each([
    [{ account_no: '10001', type: 'Demo', has_readonly: false }, '10001 (Demo)'],
    [{ account_no: '20001', type: 'Live', has_readonly: true }, '20001 (Live) — read-only password set'],
    [{ account_no: '20002', type: '', has_readonly: true }, '20002  — read-only password set'],
    [{ account_no: '20003', type: '', has_readonly: false }, '20003 '],
  ])('%j reads %j', (entry, text) => {
    expect(accountOptionText(entry)).toBe(text);
  });

  const list = [
    { account_no: '10001', type: 'Demo', has_readonly: true },
    { account_no: '20001', type: 'Live', has_readonly: false },
  ];
  it.each([
    ['10001', true, 'This account has a read-only password.'],
    ['20001', false, 'This account has no read-only password yet.'],
    ['99999', false, 'This account has no read-only password yet.'],
    ['1000', false, 'This account has no read-only password yet.'],
  ])('account %s has a read-only password: %s', (account, has, text) => {
    expect(hasReadonlyPassword(list, account)).toBe(has);
    expect(readonlyStateText(has)).toBe(text);
  });
});

describe('new password checks', () => {
  it.each([
    ['', '', []],
    ['abcde', '', [TOO_SHORT_WARNING]],
    ['abcde', 'abcde', [TOO_SHORT_WARNING]],
    ['abcde', 'abcdx', [MISMATCH_WARNING, TOO_SHORT_WARNING]],
    ['abcdef', 'abcdeg', [MISMATCH_WARNING]],
    ['abcdef', '', []],
    ['', 'abcdef', []],
    ['abcdef', 'abcdef', []],
    ['😀😀😀😀😀😀', '😀😀😀😀😀😀', []],
    ['😀😀😀', '😀😀😀', [TOO_SHORT_WARNING]],
  ])('new %j confirm %j', (newPassword, confirm, warnings) => {
    expect(passwordWarnings(newPassword, confirm)).toEqual(warnings);
  });

  const ok = { busy: false, current: 'live-pass', newPassword: 'secret1', confirm: 'secret1' };
  it.each([
    ['all filled', {}, true],
    ['exactly six', { newPassword: 'abcdef', confirm: 'abcdef' }, true],
    ['five characters', { newPassword: 'abcde', confirm: 'abcde' }, false],
    ['differs', { confirm: 'secret2' }, false],
    ['no current password', { current: '' }, false],
    ['busy', { busy: true }, false],
  ])('OK %s', (_name, change, enabled) => {
    expect(canSavePassword({ ...ok, ...change })).toBe(enabled);
  });

  it.each([
    [{ busy: false, current: 'x' }, true],
    [{ busy: false, current: '' }, false],
    [{ busy: true, current: 'x' }, false],
  ])('Remove with %j: %s', (fields, enabled) => {
    expect(canRemoveReadonly(fields)).toBe(enabled);
  });
});

describe('master password confirmation', () => {
  const full: LoginResponse = {
    requires_2fa: false,
    mode: 'live',
    account_id: '20001',
    read_only: false,
    tokens: { access_token: 't' },
  };
  it.each<[string, LoginResponse, string]>([
    ['master login', full, 'master'],
    ['investor login', { ...full, read_only: true }, 'read-only'],
    ['only asks for a code', { requires_2fa: true, read_only: false, account_id: '' }, 'code-needed'],
    ['asks for a code although it names the account', { ...full, requires_2fa: true }, 'code-needed'],
    ['asks for a code and says read-only', { ...full, requires_2fa: true, read_only: true }, 'code-needed'],
    ['reply without account', { requires_2fa: false, read_only: false }, 'unconfirmed'],
  ])('%s', (_name, reply, result) => {
    expect(checkMasterReply(reply)).toBe(result);
  });
});

describe('result lines', () => {
  it.each([
    ['Invalid credentials', WRONG_CURRENT_PASSWORD],
    ['INVALID CREDENTIALS for account', WRONG_CURRENT_PASSWORD],
    ['Error: invalid Credentials.', WRONG_CURRENT_PASSWORD],
    ['Invalid  credentials', 'Invalid  credentials'],
    ['No connection to the trading server.', 'No connection to the trading server.'],
  ])('failure %j shows %j', (message, text) => {
    expect(passwordFailureText(message)).toBe(text);
  });

  it.each([
    ['password updated', MASTER_CHANGED],
    [undefined, MASTER_CHANGED],
    ['Password updated for 20001', 'Password updated for 20001'],
  ])('master reply %j shows %j', (message, text) => {
    expect(masterSuccessText(message)).toBe(text);
  });

  it.each([
    ['read-only password updated', false, 'read-only password updated'],
    [undefined, false, 'Read-only password changed.'],
    ['', true, 'Read-only password removed.'],
  ])('read-only reply %j (removed: %s) shows %j', (message, removed, text) => {
    expect(readonlySuccessText(message, removed)).toBe(text);
  });

  it('journals the account and what changed', () => {
    expect(readonlyJournalLine('20001', false)).toBe("'20001': read-only password changed");
    expect(readonlyJournalLine('20001', true)).toBe("'20001': read-only password removed");
    expect(masterJournalLine('10001')).toBe("'10001': master password changed");
  });
});
