// Stacking order of everything that lies above the screens, bottom to top.
// Menus and tooltips inside the editor stack within their own panels.
export const LAYERS = Object.freeze({
  settingsDialog: 100,
  settingsRestoreConfirm: 110,
  newProjectDialog: 300,
  downloadDialog: 400,
  deleteProjectDialog: 400,
  toast: 500,
  exportOverlay: 600,
  feedBackdrop: 9998,
  feedPanel: 9999,
  spotlightBackdrop: 10000,
  spotlightCard: 10001,
});
