// The page's scene workers: each has a module of its own, reads the scene
// and renders bands of rows, so that a scene is rendered on every core and
// a large file is read without freezing the page. The bands are put
// together in row order; the core's rows give the same bits in any band.

// Each worker reads the whole scene, which takes about this many bytes of
// its memory per byte of the scene's text; the workers of one render hold
// at most WorkerMemory together.
const BytesPerTextByte = 30;
const WorkerMemory = 4 * 2 ** 30;
// Bands per worker, so that the workers end at about the same time.
const BandsPerWorker = 4;

const idle = [];  // workers kept between renders

class SceneWorker {
  constructor() {
    this.worker = new Worker('scene-worker.js');
    this.pending = null;  // {resolve} of the request under way
    this.worker.onmessage = ({data}) => {
      const pending = this.pending;
      this.pending = null;
      pending.resolve(data);
    };
    this.worker.onerror = (e) => {
      e.preventDefault();
      this.stop(`the page's scene worker stopped (${e.message || 'no reason given'})`);
    };
  }

  ask(request, transfer = []) {
    return new Promise((resolve) => {
      this.pending = {resolve};
      this.worker.postMessage(request, transfer);
    });
  }

  // Ends the worker; the request under way gets `why`.
  stop(why) {
    this.worker.terminate();
    this.stopped = true;
    if (this.pending) this.pending.resolve({type: 'stopped', message: why});
    this.pending = null;
  }
}

function takeWorkers(count) {
  const taken = idle.splice(0, count);
  while (taken.length < count) taken.push(new SceneWorker());
  return taken;
}

function giveBack(workers) {
  for (const w of workers) {
    if (!w.stopped) idle.push(w);
  }
}

// A scene's text as the editor takes it (the module's readScene), read in
// a worker.
export async function readInWorker(text) {
  const [worker] = takeWorkers(1);
  try {
    const reply = await worker.ask({type: 'read', text});
    return reply.type === 'read' ? reply.read : {message: reply.message};
  } finally {
    giveBack([worker]);
  }
}

// How many workers render a scene of this text.
function workersFor(text) {
  const cores = Math.max(1, navigator.hardwareConcurrency || 1);
  return Math.max(1, Math.min(cores, Math.floor(WorkerMemory / (BytesPerTextByte * Math.max(1, text.length)))));
}

// Renders the scene in bands on the workers. `run.cancelled` stops it;
// `progress(pixelsDone, width, height)` is called as bands advance.
// Resolves to {message} when the scene is refused, faults or a worker
// stopped, {cancelled} when cancelled, else {width, height, objectCount,
// densities, levels}.
export async function renderInBands(text, run, progress) {
  const workers = takeWorkers(workersFor(text));
  run.stop = () => {
    for (const w of workers) w.stop('cancelled');
  };
  try {
    const reads = await Promise.all(workers.map((w) => w.ask({type: 'scene', text})));
    if (run.cancelled) return {cancelled: true};
    const refused = reads.find((r) => r.message);
    if (refused) return {message: refused.message};
    const {width, height, objectCount} = reads[0];
    const densities = new Float64Array(width * height);
    const levels = new Uint8Array(width * height);
    const rows = Math.max(1, Math.ceil(height / (workers.length * BandsPerWorker)));
    const bands = [];
    for (let first = 0; first < height; first += rows) bands.push({first, rows: Math.min(rows, height - first)});
    let done = 0;  // pixels of the bands finished
    progress(done, width, height);
    let fault = null;  // the first band's fault in row order
    let next = 0;
    await Promise.all(workers.map(async (w) => {
      while (next < bands.length && !run.cancelled) {
        const band = bands[next++];
        if (fault && band.first > fault.first) continue;  // an earlier row's fault is the scene's
        const reply = await w.ask({type: 'band', ...band});
        if (reply.type === 'band') {
          densities.set(reply.densities, band.first * width);
          levels.set(reply.levels, band.first * width);
          done += band.rows * width;
          progress(done, width, height);
        } else if (reply.type === 'fault') {
          if (!fault || band.first < fault.first) fault = {first: band.first, message: reply.message};
        } else if (!run.cancelled) {
          fault = {first: -1, message: reply.message};
        }
      }
    }));
    if (run.cancelled) return {cancelled: true};
    if (fault) return {message: fault.message};
    return {width, height, objectCount, densities, levels};
  } finally {
    giveBack(workers);
  }
}
