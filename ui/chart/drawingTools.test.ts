import { describe, expect, it } from 'vitest';
import { pickDrawingTool } from './drawingTools';

describe('drawing tool choice', () => {
  it.each([
    ['cursor', 'trend', 'trend'],
    ['trend', 'trend', 'cursor'],
    ['cursor', 'cursor', 'cursor'],
    ['fibo', 'cursor', 'cursor'],
    ['hline', 'vline', 'vline'],
  ] as const)('current %s, clicked %s: %s', (current, clicked, next) => expect(pickDrawingTool(current, clicked)).toBe(next));
});
