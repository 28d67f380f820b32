// Splitter drags. A drag holds its window listeners only between the press and the end, and it ends on every
// way a press can end: the button released anywhere (also outside the page, noticed at the next move with no
// button down), a cancelled pointer, the window losing focus, or the caller (the terminal unmounting).

export interface DragStart {
  clientX: number;
  clientY: number;
  preventDefault(): void;
}

/** Starts a drag; returns the function that ends it early. */
export function startDrag(
  event: DragStart,
  cursor: 'col-resize' | 'row-resize',
  onMove: (dx: number, dy: number) => void,
): () => void {
  event.preventDefault();
  const x0 = event.clientX;
  const y0 = event.clientY;
  const body = document.body;
  body.style.cursor = cursor;
  body.classList.add('dragging');

  let ended = false;
  const end = () => {
    if (ended) return;
    ended = true;
    body.style.cursor = '';
    body.classList.remove('dragging');
    window.removeEventListener('mousemove', move);
    window.removeEventListener('mouseup', end);
    window.removeEventListener('pointercancel', end);
    window.removeEventListener('blur', end);
  };
  const move = (e: MouseEvent) => {
    // The release happened where the page could not hear it.
    if ((e.buttons & 1) === 0) {
      end();
      return;
    }
    onMove(e.clientX - x0, e.clientY - y0);
  };
  window.addEventListener('mousemove', move);
  window.addEventListener('mouseup', end);
  window.addEventListener('pointercancel', end);
  window.addEventListener('blur', end);
  return end;
}
