import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HOST_BRIDGE_GLOBAL } from './hostBridge';
import { openableAddress } from './openExternal';

describe('openable addresses', () => {
  it.each([
    ['https://my.quorvex.example/accounts', 'https://my.quorvex.example/accounts'],
    ['http://quorvex.example', 'http://quorvex.example/'],
    ['HTTPS://Quorvex.Example/a b', 'https://quorvex.example/a%20b'],
    ['mailto:support@quorvex.example', 'mailto:support@quorvex.example'],
    ['tel:+441234567890', 'tel:+441234567890'],
    ['  https://quorvex.example/x  ', 'https://quorvex.example/x'],
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
    ['ftp://quorvex.example/f', null],
    ['data:text/html,hi', null],
    ['/relative/path', null],
    ['quorvex.example', null],
    ['', null],
  ])('%j opens as %j', (address, opened) => {
    expect(openableAddress(address)).toBe(opened);
  });
});

describe('openExternal', () => {
  const open = vi.fn();
  const invoke = vi.fn<(command: string, args?: Record<string, unknown>) => Promise<unknown>>();
  const g = globalThis as Record<string, unknown>;

  beforeEach(() => {
    vi.resetModules();
    open.mockReset();
    invoke.mockReset();
    g.window = { open };
  });
  afterEach(() => {
    delete g.window;
    delete g[HOST_BRIDGE_GLOBAL];
    vi.doUnmock('./hostOpener');
  });

  async function load() {
    return (await import('./openExternal')).openExternal;
  }

  it('opens a new browser window without the host', async () => {
    await (await load())('https://quorvex.example/x');
    expect(open).toHaveBeenCalledExactlyOnceWith('https://quorvex.example/x', '_blank', 'noopener');
  });

  it('asks the host and opens no window when the host accepts', async () => {
    g[HOST_BRIDGE_GLOBAL] = { invoke };
    invoke.mockResolvedValue(null);
    await (await load())('mailto:support@quorvex.example');
    expect(invoke).toHaveBeenCalledExactlyOnceWith('plugin:opener|open_url', { url: 'mailto:support@quorvex.example' });
    expect(Object.keys(invoke.mock.calls[0][1] ?? {})).toEqual(['url']);
    expect(open).not.toHaveBeenCalled();
  });

  it('leaves an address the host refused unopened, without failing', async () => {
    g[HOST_BRIDGE_GLOBAL] = { invoke };
    invoke.mockRejectedValue('Not allowed to open url https://quorvex.example/');
    await expect((await load())('https://quorvex.example/')).resolves.toBeUndefined();
    expect(invoke).toHaveBeenCalledOnce();
    expect(open).not.toHaveBeenCalled();
  });

  it('falls back to a browser window when the binding cannot load, and tries the binding again later', async () => {
    g[HOST_BRIDGE_GLOBAL] = { invoke };
    let fail = true;
    vi.doMock('./hostOpener', () => {
      if (fail) throw new Error('chunk failed');
      return { openUrl: (url: string) => invoke('plugin:opener|open_url', { url }) };
    });
    const openExternal = await load();
    await openExternal('https://quorvex.example/a');
    expect(open).toHaveBeenCalledExactlyOnceWith('https://quorvex.example/a', '_blank', 'noopener');
    fail = false;
    invoke.mockResolvedValue(null);
    await openExternal('https://quorvex.example/b');
    expect(invoke).toHaveBeenCalledExactlyOnceWith('plugin:opener|open_url', { url: 'https://quorvex.example/b' });
    expect(open).toHaveBeenCalledOnce();
  });

  it('treats a bridge without a call function as no host', async () => {
    g[HOST_BRIDGE_GLOBAL] = {};
    await (await load())('tel:+441234567890');
    expect(open).toHaveBeenCalledExactlyOnceWith('tel:+441234567890', '_blank', 'noopener');
  });

  it.each([['javascript:alert(1)'], ['file:///etc/passwd'], ['not an address']])(
    'opens %j nowhere, with or without the host',
    async (address) => {
      const openExternal = await load();
      await openExternal(address);
      g[HOST_BRIDGE_GLOBAL] = { invoke };
      await openExternal(address);
      expect(open).not.toHaveBeenCalled();
      expect(invoke).not.toHaveBeenCalled();
    },
  );
});
