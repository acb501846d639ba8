// The look of the form controls the engine would otherwise draw with its own
// light widgets: every control is drawn by the page, dark with light text.

/** A drop-down drawn by the page (the arrow is the caller's), its list in the dark scheme. */
export const PAGE_SELECT = 'appearance-none [color-scheme:dark]';

/**
 * A number field without the engine's spin arrows, which would cover the
 * last digits of a narrow field; the arrow keys still step the value.
 */
export const PAGE_NUMBER =
  '[appearance:textfield] [color-scheme:dark] [&::-webkit-inner-spin-button]:appearance-none [&::-webkit-outer-spin-button]:appearance-none';
