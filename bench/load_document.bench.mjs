// The page's load path for a huge project, without the window: the snapshot
// text read and checked, the document taken into the editor store (the clip
// de-duplication, the tracks matched to the clips, the undo history's
// baseline) and written out again as the auto-save does. 100,000 clips on
// 50 tracks, once with unique ids and once with one id used twice. Prints
// the time of each step and the heap after it.
//
// Run: node --expose-gc bench/load_document.bench.mjs [clips]
import { fileURLToPath } from 'node:url';
import { performance } from 'node:perf_hooks';
import { createServer } from 'vite';
import { benchGridDocument } from '../e2e/fixtures.mjs';

const CLIPS = Number(process.argv[2] ?? 100_000);
const TRACKS = 50;

const makeText = (duplicate) => JSON.stringify(benchGridDocument('Huge', CLIPS, TRACKS, { duplicate }));

const root = fileURLToPath(new URL('..', import.meta.url));
const server = await createServer({ root, configFile: false, logLevel: 'error', server: { middlewareMode: true } });
const load = (p) => server.ssrLoadModule(`${root}${p}`);
const { readSnapshotText, serializeProjectDataInSlices } = await load('web/model/projectDocument.ts');
const store = await load('web/editor/store.ts');
const { installHistory } = await load('web/editor/history.ts');
installHistory();

const mib = () => {
  globalThis.gc?.();
  return `${(process.memoryUsage().heapUsed / 2 ** 20).toFixed(0)} MiB heap`;
};

async function step(name, fn) {
  const t0 = performance.now();
  const r = await fn();
  console.log(`  ${name.padEnd(34)} ${(performance.now() - t0).toFixed(0).padStart(6)} ms  ${mib()}`);
  return r;
}

for (const duplicate of [false, true]) {
  store.editorStore.setState(store.initialEditorState(), true);
  const text = makeText(duplicate);
  console.log(`${CLIPS} clips${duplicate ? ', one id used twice' : ''} (${(text.length / 2 ** 20).toFixed(1)} MiB of text):`);
  const t0 = performance.now();
  const reading = await step('read and check the records', () => readSnapshotText(text));
  const doc = await step('into the store (invariants, undo)', () =>
    store.loadDocument(reading.lists, { isProjectLoaded: true, showProjectManager: false }));
  await step('auto-save text (in slices)', () => serializeProjectDataInSlices({ ...doc }, Date.now(), async () => {}));
  console.log(`  total ${(performance.now() - t0).toFixed(0)} ms; clips kept ${doc.clips.length}, tracks ${doc.tracks.length}`);
}
await server.close();
