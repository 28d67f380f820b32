import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryStorage } from '../session/memoryStorage';
import { draftKey, draftOfferText, isUnsaved, readDraft, writeDraft } from './editorDraft';

let storage: Storage;
beforeEach(() => {
  storage = memoryStorage();
  vi.stubGlobal('localStorage', storage);
});
afterEach(() => vi.unstubAllGlobals());

describe('the kept draft', () => {
  it('is kept per account under qv_editor_draft_<account>, and forgotten with null', () => {
    writeDraft('10001', { id: 's1', name: 'Cross', source: 'strategy("Cross")' });
    writeDraft('20001', { name: 'Other', source: '//' });
    expect(draftKey('10001')).toBe('qv_editor_draft_10001');
    expect(readDraft('10001')).toEqual({ id: 's1', name: 'Cross', source: 'strategy("Cross")' });
    expect(readDraft('20001')).toEqual({ name: 'Other', source: '//' });
    writeDraft('10001', null);
    expect(storage.getItem('qv_editor_draft_10001')).toBeNull();
    expect(readDraft('20001')).not.toBeNull();
  });

  it.each([
    ['nothing stored', null, null],
    ['text that is no JSON', '{oops', null],
    ['a list', '[]', null],
    ['no source', '{"name":"A"}', null],
    ['a name that is no text', '{"name":5,"source":""}', null],
    ['an id that is no text', '{"id":7,"name":"A","source":"x"}', { name: 'A', source: 'x' }],
    ['an empty text and name', '{"name":"","source":""}', { name: '', source: '' }],
  ])('reads %s as %j', (_name, stored, draft) => {
    if (stored !== null) storage.setItem('qv_editor_draft_10001', stored);
    expect(readDraft('10001')).toEqual(draft);
  });

  it('offers a draft back by its name', () => {
    expect(draftOfferText({ name: 'Cross', source: '' })).toBe('Unsaved text of "Cross" was kept from your last session.');
  });
});

describe('unsaved work', () => {
  const saved = { name: 'Cross', source: 'a' };
  it.each([
    ['the saved copy', { name: 'Cross', source: 'a' }, saved, false],
    ['another text', { name: 'Cross', source: 'ab' }, saved, true],
    ['another name', { name: 'Cross 2', source: 'a' }, saved, true],
    ['a draft brought back, before it is saved', { name: 'Cross', source: 'a' }, null, true],
  ])('%s is unsaved: %s', (_name, editor, copy, unsaved) => {
    expect(isUnsaved(editor, copy)).toBe(unsaved);
  });
});
