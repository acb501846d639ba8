// A drag through the editor store: 1,000 updates of one clip's position with
// the editor screen shown (the real root component with its panels, 200
// clips), each rendered by React before the next. Prints the time per update
// and, per update, the React commits and the components that rendered.
// React runs in its production build over a simulated DOM (happy-dom), so
// the time is the store's and React's work, without layout or paint.
//
// Run: node bench/store_updates.bench.mjs
import { fileURLToPath } from 'node:url';
import { performance } from 'node:perf_hooks';
import { Window } from 'happy-dom';
import { createServer } from 'vite';

process.env.NODE_ENV = 'production';
// Panels reach for the back end, which is not there: their failures are not figures.
process.on('unhandledRejection', () => {});
const UPDATES = 1000;
const CLIPS = 200;

const win = new Window({ url: 'http://localhost/', width: 1920, height: 1080 });
for (const key of [
  'window', 'document', 'navigator', 'HTMLElement', 'HTMLCanvasElement', 'HTMLVideoElement', 'HTMLAudioElement', 'Image', 'HTMLInputElement', 'HTMLSelectElement', 'Element', 'Node',
  'Text', 'SVGElement', 'DocumentFragment', 'MutationObserver', 'Event', 'CustomEvent', 'MouseEvent',
  'KeyboardEvent', 'getComputedStyle', 'requestAnimationFrame', 'cancelAnimationFrame', 'localStorage',
  'matchMedia', 'IntersectionObserver', 'ResizeObserver',
]) {
  Object.defineProperty(globalThis, key, { value: win[key] ?? win.window?.[key], configurable: true, writable: true });
}
globalThis.window = win;

// The program monitor draws with WebGL, which the simulated DOM lacks: a
// context that accepts every call and answers plausible values stands in.
const glConstants = new Map();
function fakeWebGL(canvas) {
  const answers = {
    canvas,
    drawingBufferWidth: canvas.width || 1,
    drawingBufferHeight: canvas.height || 1,
    getParameter: (p) => {
      if (p === glConstants.get('VERSION')) return 'WebGL 2.0';
      if (p === glConstants.get('SHADING_LANGUAGE_VERSION')) return 'WebGL GLSL ES 3.00';
      if (p === glConstants.get('VIEWPORT') || p === glConstants.get('SCISSOR_BOX')) return new Int32Array([0, 0, 1, 1]);
      if (p === glConstants.get('VENDOR') || p === glConstants.get('RENDERER')) return 'bench';
      return 16;
    },
    getShaderPrecisionFormat: () => ({ precision: 23, rangeMin: 127, rangeMax: 127 }),
    getContextAttributes: () => ({ alpha: true, antialias: false, depth: true, stencil: false, premultipliedAlpha: true, preserveDrawingBuffer: false, powerPreference: 'default', failIfMajorPerformanceCaveat: false }),
    getExtension: () => null,
    getSupportedExtensions: () => [],
    getShaderParameter: () => true,
    getProgramParameter: (_p, pname) =>
      pname === glConstants.get('ACTIVE_UNIFORMS') || pname === glConstants.get('ACTIVE_ATTRIBUTES') ? 0 : true,
    getShaderInfoLog: () => '',
    getProgramInfoLog: () => '',
    getAttribLocation: () => -1,
    isContextLost: () => false,
    checkFramebufferStatus: () => glConstants.get('FRAMEBUFFER_COMPLETE'),
  };
  return new Proxy(answers, {
    get(target, p) {
      if (p in target) return target[p];
      if (typeof p === 'string' && /^[A-Z][A-Z0-9_]*$/.test(p)) {
        if (!glConstants.has(p)) glConstants.set(p, 0x8000 + glConstants.size);
        return glConstants.get(p);
      }
      return () => ({});
    },
  });
}
const getContext = win.HTMLCanvasElement.prototype.getContext;
win.HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
  return typeof type === 'string' && type.startsWith('webgl') ? fakeWebGL(this) : getContext.call(this, type, ...rest);
};

// React reports every commit to the developer-tools hook when one exists.
// A component rendered in a commit when its fiber is new to the committed
// tree and performed work (bailed-out subtrees keep their old fibers).
const PERFORMED_WORK = 1;
const COMPONENT_TAGS = new Set([0, 1, 11, 14, 15]);
let commits = 0;
let analyse = false;
let previous = new Set();
const rendered = new Map();
function nameOf(f) {
  const t = f.type;
  if (!t) return '?';
  return t.displayName || t.name || t.render?.displayName || t.render?.name || t.type?.name || '(anonymous)';
}
globalThis.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
  supportsFiber: true,
  renderers: new Map(),
  inject() { return 1; },
  checkDCE() {},
  onCommitFiberUnmount() {},
  onPostCommitFiberRoot() {},
  onCommitFiberRoot(_id, root) {
    commits++;
    if (!analyse) return;
    const seen = new Set();
    const stack = [root.current];
    while (stack.length) {
      const f = stack.pop();
      seen.add(f);
      if (COMPONENT_TAGS.has(f.tag) && !previous.has(f) && (f.flags & PERFORMED_WORK)) {
        const n = nameOf(f);
        rendered.set(n, (rendered.get(n) ?? 0) + 1);
      }
      if (f.sibling) stack.push(f.sibling);
      if (f.child) stack.push(f.child);
    }
    previous = seen;
  },
};

const root = fileURLToPath(new URL('..', import.meta.url));
// A module server stays open for the modules the panels load later.
const server = await createServer({
  configFile: false,
  root,
  logLevel: 'error',
  appType: 'custom',
  server: { middlewareMode: true, hmr: false, ws: false },
});
const page = await server.ssrLoadModule(`${root}bench/store_updates.entry.tsx`);

function makeDocument() {
  const clips = [];
  for (let i = 0; i < CLIPS; i++) {
    const id = i === 0 ? 'moved' : i === 1 ? 'still' : `clip-${i}`;
    clips.push({
      id, name: `clip_${i % 100}.mp4`, type: 'video', start: (i % 25) * 5, duration: 4.5, originalduration: 4.5,
      maxduration: 12.5, beginmoment: 1, color: 'bg-cyan-600', trackId: i % 8, dimensions: { x: 1920, y: 1080 },
      keyframes: { opacity: [{ id: `${id}-o`, time: 0, value: 1 }] },
    });
  }
  const tracks = Array.from({ length: 8 }, (_, t) => ({ id: t, type: t < 6 ? 'video' : 'audio' }));
  return { projectName: 'Bench', assets: [], clips, tracks };
}

// The page's own console lines (start sequence without a back end) are not figures.
const quiet = { log: console.log, error: console.error, warn: console.warn };
console.log = console.error = console.warn = () => {};
let timed;
let perUpdate;
let storeOnly;
try {
  // The store alone: the commit's own work, then whole updates with the
  // listeners that modules install (auto-save, undo recorder, panels' own
  // wiring) but no component mounted.
  page.load(makeDocument());
  for (let i = 0; i < 300; i++) page.invariantsOnce(0.001);
  let s0 = performance.now();
  for (let i = 0; i < UPDATES; i++) page.invariantsOnce(0.01);
  const own = (performance.now() - s0) / UPDATES;
  for (let i = 0; i < 300; i++) page.moveOnce(0.001);
  s0 = performance.now();
  for (let i = 0; i < UPDATES; i++) page.moveOnce(0.01);
  storeOnly = { own, withListeners: (performance.now() - s0) / UPDATES };

  page.mount(makeDocument());
  await new Promise((r) => setTimeout(r, 200));
  for (let i = 0; i < 50; i++) page.moveOnce(0.001);

  commits = 0;
  const t0 = performance.now();
  for (let i = 0; i < UPDATES; i++) page.moveOnce(0.01);
  timed = { ms: (performance.now() - t0) / UPDATES, commits: commits / UPDATES };

  analyse = true;
  page.moveOnce(0.01);
  rendered.clear();
  commits = 0;
  for (let i = 0; i < UPDATES; i++) page.moveOnce(0.01);
  perUpdate = {
    commits: commits / UPDATES,
    components: [...rendered].sort((a, b) => b[1] - a[1]).map(([n, c]) => `${n} ${+(c / UPDATES).toFixed(2)}`),
  };
} catch (err) {
  quiet.error(err);
  process.exit(1);
}
const print = quiet.log;
print(`store updates of one clip's position, editor shown (${CLIPS} clips, ${UPDATES} updates, React production build):`);
print(`  time per update ${timed.ms.toFixed(3)} ms  (goal: under 2 ms)   React commits per update ${timed.commits.toFixed(2)}`);
print(`  the store alone: commit's own work (edit + invariants) ${storeOnly.own.toFixed(3)} ms, whole update with the modules' store listeners ${storeOnly.withListeners.toFixed(3)} ms (no component mounted)`);
print(`  components rendered per update (${perUpdate.components.length} kinds): ${perUpdate.components.join(', ') || 'none'}`);
print('  (goal: only the components that read the moved clip)');
process.exit(0);
