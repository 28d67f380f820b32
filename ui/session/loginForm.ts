// Rules of the login form, kept apart from the dialog so they can be checked without a browser.
import { WEB_SITE_DOMAIN } from './links';

export type ServerChoice = 'live' | 'demo';

export const LOGIN_DIGITS_ERROR = 'Enter your trading account number (digits only).';
export const EMAIL_LOGIN_HINT =
  'Use your trading account number to log in here. Email login is only for the client portal at ' +
  WEB_SITE_DOMAIN +
  '.';

// An account number: 4 to 12 ASCII digits and nothing else.
const ACCOUNT_NUMBER = /^[0-9]{4,12}$/;
const AUTH_CODE = /^[0-9]{6}$/;
export const AUTH_CODE_LENGTH = 6;

/** The error line for a login text, or null when it may be sent. */
export function loginError(login: string): string | null {
  const trimmed = login.trim();
  if (ACCOUNT_NUMBER.test(trimmed)) return null;
  return trimmed.includes('@') ? EMAIL_LOGIN_HINT : LOGIN_DIGITS_ERROR;
}

/** What the login field keeps of a typed text: account numbers never hold white space. */
export function cleanLoginInput(text: string): string {
  return text.replace(/\s+/g, '');
}

/** What the code field keeps of a typed text: at most six digits. */
export function cleanCodeInput(text: string): string {
  return text.replace(/[^0-9]+/g, '').slice(0, AUTH_CODE_LENGTH);
}

export interface SubmitState {
  login: string;
  password: string;
  busy: boolean;
  codeAsked: boolean;
  code: string;
}

/** Whether the Connect button is enabled. */
export function canSubmitLogin(s: SubmitState): boolean {
  if (s.busy || s.login === '' || s.password === '') return false;
  return !s.codeAsked || AUTH_CODE.test(s.code);
}

/** The server choices; their labels tell the production server from any other (test) server. */
export const SERVER_CHOICES: readonly { value: ServerChoice; production: string; other: string }[] = [
  { value: 'live', production: 'Quorvex-Live', other: 'Quorvex-Test (Live)' },
  { value: 'demo', production: 'Quorvex-Demo', other: 'Quorvex-Test (Demo)' },
];

export function serverOptions(apiBase: string, productionBase: string): { value: ServerChoice; label: string }[] {
  const isProduction = apiBase === productionBase;
  return SERVER_CHOICES.map((c) => ({ value: c.value, label: isProduction ? c.production : c.other }));
}

/** Local storage keys of the login form. */
export const LAST_LOGIN_KEY = 'qv_last_login';
export const SAVE_PASSWORD_KEY = 'qv_save_pw';
export const SERVER_KEY = 'qv_server';

export interface LoginDefaults {
  login: string;
  savePassword: boolean;
  server: ServerChoice;
}

/**
 * The form's starting values from stored texts (null: missing or unreadable). An e-mail address stored by an
 * older page is not offered again: it could never pass validation.
 */
export function loginDefaults(read: (key: string) => string | null): LoginDefaults {
  const last = read(LAST_LOGIN_KEY);
  return {
    login: last !== null && !last.includes('@') ? last : '',
    savePassword: read(SAVE_PASSWORD_KEY) !== '0',
    server: read(SERVER_KEY) === 'demo' ? 'demo' : 'live',
  };
}

/** The stored texts written at every submit that passes validation. */
export function loginStorageEntries(login: string, savePassword: boolean, server: ServerChoice): [string, string][] {
  return [
    [LAST_LOGIN_KEY, login.trim()],
    [SAVE_PASSWORD_KEY, savePassword ? '1' : '0'],
    [SERVER_KEY, server],
  ];
}
