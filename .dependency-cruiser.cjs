// The page's layers (the README's layout section lists them): each imports
// only from the layers below it.
//   bridge < model < editor < engines < services < views
// Styles and images are leaves that any layer may use.
const VIEWS = '^web/(shell|timeline|library|preview)/';
const ABOVE = {
  bridge: '^web/(model|editor|services|playback|compositor|export|shell|timeline|library|preview)/|^web/main\\.tsx$',
  model: '^web/(editor|services|playback|compositor|export|shell|timeline|library|preview)/|^web/main\\.tsx$',
  editor: '^web/(services|playback|compositor|export|shell|timeline|library|preview)/|^web/main\\.tsx$',
  engines: `^web/services/|${VIEWS}|^web/main\\.tsx$`,
  services: `${VIEWS}|^web/main\\.tsx$`,
};
const FOLDER = {
  bridge: '^web/bridge/',
  model: '^web/model/',
  editor: '^web/editor/',
  engines: '^web/(playback|compositor|export)/',
  services: '^web/services/',
};

module.exports = {
  forbidden: [
    ...Object.entries(ABOVE).map(([layer, above]) => ({
      name: `no-upward-from-${layer}`,
      comment: `${layer} imports only from the layers below it`,
      severity: 'error',
      from: { path: FOLDER[layer] },
      to: { path: above },
    })),
    {
      name: 'engines-in-order',
      comment: 'among the engines, playback < compositor < export',
      severity: 'error',
      from: { path: '^web/(playback|compositor)/' },
      to: { path: '^web/(compositor|export)/', pathNot: '^web/$1/' },
    },
    {
      name: 'model-calls-no-bridge',
      comment: 'the model holds records and pure rules: it may name the back end\'s records, never call it',
      severity: 'error',
      from: { path: '^web/model/' },
      to: { path: '^web/bridge/', dependencyTypesNot: ['type-only'] },
    },
    {
      name: 'model-is-plain',
      comment: 'the model is free of React, the store library, three.js and Tone.js',
      severity: 'error',
      from: { path: '^web/model/' },
      to: { path: 'node_modules/(react|react-dom|zustand|three|tone|framer-motion|lucide-react)/' },
    },
    {
      name: 'untyped-bridge-call',
      comment: 'back-end calls go through the typed invoke of web/bridge/commands.ts',
      severity: 'error',
      from: { pathNot: '^web/bridge/' },
      to: { path: '^web/bridge/(core|shell)\\.ts$' },
    },
    {
      name: 'view-internals',
      comment: 'a view folder uses another view folder only through its index',
      severity: 'error',
      from: { path: `${VIEWS}` },
      to: { path: VIEWS, pathNot: ['^web/$1/', `${VIEWS}index\\.tsx?$`] },
    },
    {
      name: 'no-circular',
      comment: 'no module imports itself through others',
      severity: 'error',
      from: {},
      to: { circular: true },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.json' },
    exclude: { path: '\\.test\\.tsx?$' },
  },
};
