import { useStore } from '../session/useStore';
import { getWorkspace } from './workspace';
import type { WorkspaceState } from './workspaceState';

/**
 * Reads a part of the workspace state; the component re-renders when the selected value changes identity. Like
 * `useStore`, the selector must return a stored value or a primitive, never a newly built object.
 */
export function useWorkspace<T>(selector: (w: WorkspaceState) => T): T {
  return useStore((s) => selector(s.workspace ?? getWorkspace()));
}
