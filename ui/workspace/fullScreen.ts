// Full-screen mode: the workspace flag, and the document's own full screen asked for alongside it.

import { setFullScreenFlag } from './writers';
import { getWorkspace } from './workspace';

/**
 * Asks the document to enter or leave full screen. Refusals are ignored, whether they come as a rejected
 * promise, a thrown error or (in older engines) no promise at all: the mode stays as chosen.
 */
function askDocument(request: () => Promise<void> | undefined): void {
  try {
    void Promise.resolve(request()).catch(() => {
      // refused: the mode stays on without document full screen; Escape or F11 leaves it
    });
  } catch {
    // refused at once: as above
  }
}

export function toggleFullScreen(): void {
  const next = !getWorkspace().fullScreen;
  setFullScreenFlag(next);
  if (next && !document.fullscreenElement) askDocument(() => document.documentElement.requestFullscreen?.());
  if (!next && document.fullscreenElement) askDocument(() => document.exitFullscreen?.());
}

export function leaveFullScreen(): void {
  setFullScreenFlag(false);
  if (document.fullscreenElement) askDocument(() => document.exitFullscreen?.());
}
