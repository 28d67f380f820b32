// Events through which browser tests and benchmarks read what the charts' canvases hold. Kept apart from the
// surfaces, so that a script run outside the bundler (a bench) can name them without loading the painter.

/**
 * Browser tests read a chart's canvas through this event: dispatched on the canvas with a function as its detail,
 * the function is handed the canvas's picture (a PNG data URL) once everything drawn so far is in it. What a canvas
 * drawn from the worker shows on the page follows as the compositor takes its frames, later than the page can tell.
 */
export const PICTURE_EVENT = 'chartpicture';

/**
 * Browser tests and the memory bench count the canvases the painter worker holds through this event: dispatched
 * on the window with a function as its detail, the function is handed the count, or null without a worker.
 */
export const PAINTER_CANVASES_EVENT = 'chartpaintercanvases';
