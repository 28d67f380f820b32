import { useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { menuPlacement } from './menuPlacement';

export interface MenuPlace {
  /** The menu's box, measured once it is on screen. */
  box: RefObject<HTMLDivElement | null>;
  left: number;
  top: number;
}

/**
 * The place of a menu opened at (x, y), kept inside the window by the menu's measured size. `assumed` stands for
 * that size until the first measurement; a change of `contents` (e.g. the number of rows) measures again.
 */
export function useMenuPlacement(x: number, y: number, assumed = { w: 0, h: 0 }, contents: unknown = null): MenuPlace {
  const box = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState(assumed);
  // Measured before the browser paints, so the menu never shows at a place it leaves at once.
  useLayoutEffect(() => {
    const el = box.current;
    if (el && (el.offsetWidth !== size.w || el.offsetHeight !== size.h)) setSize({ w: el.offsetWidth, h: el.offsetHeight });
  }, [size.w, size.h, contents]);
  return { box, ...menuPlacement(x, y, size.w, size.h, window.innerWidth, window.innerHeight) };
}
