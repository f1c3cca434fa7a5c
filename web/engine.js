// The page's side of the engine: picks the build the browser can run,
// starts it in a Web Worker and talks UCI to it. UCI text is all that
// passes between the two.

// The smallest module that uses a SIMD128 instruction (i8x16.splat); a
// browser without SIMD128 finds it invalid.
const Simd128Probe = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, // header
  0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b, // type: () -> v128
  0x03, 0x02, 0x01, 0x00, // one function of that type
  0x0a, 0x08, 0x01, 0x06, 0x00, 0x41, 0x00, 0xfd, 0x0f, 0x0b, // i32.const 0, i8x16.splat
]);

// The build for this browser, and what it had to go without: { error } when
// it cannot run WebAssembly at all, else { file, threads, notes }.
export function chooseBuild() {
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.validate !== 'function')
    return { error: 'This browser cannot run WebAssembly, so the engine cannot start.' };
  const notes = [];
  const simd = WebAssembly.validate(Simd128Probe);
  if (!simd)
    notes.push('This browser has no WebAssembly SIMD: the engine runs without it, more slowly.');
  const threads = typeof SharedArrayBuffer === 'function' && globalThis.crossOriginIsolated === true;
  if (!threads)
    notes.push(globalThis.crossOriginIsolated === false
      ? 'The page is not cross-origin isolated, so there is no SharedArrayBuffer: the engine runs on one thread.'
      : 'This browser has no SharedArrayBuffer: the engine runs on one thread.');
  return { file: `quillon${simd ? '' : '-plain'}${threads ? '-threads' : ''}.js`, threads, notes };
}

// One info line with a principal variation, as numbers and words.
export function parseInfo(line) {
  const words = line.split(' ');
  const info = {};
  for (let i = 1; i < words.length; ++i) {
    const word = words[i];
    if (['depth', 'seldepth', 'multipv', 'nodes', 'nps', 'time', 'hashfull'].includes(word))
      info[word] = Number(words[++i]);
    else if (word === 'score') {
      info.score = { [words[i + 1]]: Number(words[i + 2]) };
      i += 2;
      if (words[i + 1] === 'lowerbound' || words[i + 1] === 'upperbound')
        info.score.bound = words[++i];
    } else if (word === 'wdl') {
      info.wdl = words.slice(i + 1, i + 4).map(Number);
      i += 3;
    } else if (word === 'pv') {
      info.pv = words.slice(i + 1);
      break;
    } else if (word === 'string' || word === 'currmove')
      return null;
  }
  return info.pv && info.score ? info : null;
}

// The engine in its worker. Every search started by go() reports to its own
// handlers; the lines of a search it replaced are dropped.
export class Engine {
  constructor(build, onLine = () => {}) {
    this.worker = new Worker(`engine-worker.js?engine=${encodeURIComponent(build.file)}`);
    this.onLine = onLine;
    this.searching = false;
    this.replaced = 0; // searches ended by a newer one whose bestmove is still to come
    this.handlers = {};
    this.waitingFor = [];
    this.worker.onmessage = (event) => this.receive(event.data);
    this.worker.onerror = (event) => this.onLine({ error: event.message || 'the engine failed to start' });
  }

  send(command) {
    this.onLine({ sent: command });
    this.worker.postMessage(command);
  }

  // Resolves with the first line the predicate accepts.
  expect(predicate) {
    return new Promise((resolve) => this.waitingFor.push({ predicate, resolve }));
  }

  async start() {
    this.send('uci');
    await this.expect((line) => line === 'uciok');
    this.send('isready');
    await this.expect((line) => line === 'readyok');
  }

  // Options end a running search first, as every setoption does.
  setOptions(options) {
    this.stop();
    for (const [name, value] of Object.entries(options))
      this.send(`setoption name ${name} value ${value}`);
  }

  // Searches `position` (a UCI position command) with `go`, reporting each
  // info line with a principal variation to handlers.info and the result to
  // handlers.bestmove.
  go(position, go, handlers) {
    this.stop();
    this.handlers = handlers;
    this.searching = true;
    this.send(position);
    this.send(go);
  }

  stop() {
    if (!this.searching)
      return;
    this.send('stop');
    this.searching = false;
    this.replaced += 1;
    this.handlers = {};
  }

  receive(data) {
    this.onLine(typeof data === 'string' ? { received: data } : data);
    if (typeof data !== 'string')
      return;
    this.waitingFor = this.waitingFor.filter(({ predicate, resolve }) => !(predicate(data) && (resolve(data), true)));
    if (data.startsWith('bestmove')) {
      if (this.replaced > 0) {
        this.replaced -= 1;
        return;
      }
      this.searching = false;
      this.handlers.bestmove?.(data.split(' ')[1]);
    } else if (data.startsWith('info') && this.replaced === 0) {
      const info = parseInfo(data);
      if (info)
        this.handlers.info?.(info);
    }
  }
}
