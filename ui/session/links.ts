// The broker's addresses outside the trading server. All live under the broker's own domain.

export { DEFAULT_API_BASE as PRODUCTION_API_BASE } from '../../build/defaults';

/** The broker's web site; its host name is what the e-mail login hint names. */
export const WEB_SITE_URL = 'https://quorvex.example';
export const WEB_SITE_DOMAIN = new URL(WEB_SITE_URL).hostname;

/** The client portal's accounts page, where a forgotten trading password is reset. */
export const CLIENT_PORTAL_URL = 'https://my.quorvex.example/accounts';

/** Where the phone app is downloaded. */
export const PHONE_APP_URL = 'https://quorvex.example/mobile-app';
