// Where a menu opened at the mouse stands on screen.

/**
 * Where the menu stands, in window coordinates: at the click, moved left and up as far as needed to stay inside
 * the window, but never past its top-left corner. Small tiled chart windows therefore never cut it off.
 */
export function menuPlacement(
  clickX: number,
  clickY: number,
  menuW: number,
  menuH: number,
  windowW: number,
  windowH: number,
): { left: number; top: number } {
  return {
    left: Math.max(0, Math.min(clickX, windowW - menuW)),
    top: Math.max(0, Math.min(clickY, windowH - menuH)),
  };
}
