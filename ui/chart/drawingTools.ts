// The chart drawing tools the toolbar and the Insert menu pick from, and that the chart view draws with.

export const DRAWING_TOOLS = ['cursor', 'cross', 'vline', 'hline', 'trend', 'fibo', 'text'] as const;
export type DrawingTool = (typeof DRAWING_TOOLS)[number];

/** A click on the current tool (other than the cursor) returns to the cursor; any other click picks the tool. */
export function pickDrawingTool(current: DrawingTool, clicked: DrawingTool): DrawingTool {
  return clicked === current && clicked !== 'cursor' ? 'cursor' : clicked;
}
