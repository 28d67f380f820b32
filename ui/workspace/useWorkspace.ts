import { selectorHook } from '../session/useStore';
import { getWorkspace, workspaceStore } from './workspace';
import type { WorkspaceState } from './workspaceState';

const useWorkspaceStore = selectorHook(workspaceStore);

/**
 * Reads a part of the workspace state; the component re-renders when the selected value changes identity. Like
 * `useStore`, the selector must return a stored value or a primitive, never a newly built object.
 */
export function useWorkspace<T>(selector: (w: WorkspaceState) => T): T {
  return useWorkspaceStore((s) => selector(s.workspace ?? getWorkspace()));
}
